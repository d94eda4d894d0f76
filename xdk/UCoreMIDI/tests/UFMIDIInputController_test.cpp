/*
 * Plays MIDI bytes from a virtual source through CoreMIDI into a channel controller and compares
 * what its delegate hears with expected text. The delegate is called on CoreMIDI's own thread, so
 * the recorder guards its event list with a mutex and the test thread waits on a condition
 * variable. Because delivery is asynchronous, a test must wait for its events, and must allow some
 * time before it can claim that nothing came. The remaining tests call the channel name lists, the
 * note packet builder and the endpoint wrappers directly.
 */
#include <UCoreMIDI/UFMIDIInputController.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the channel controller hands on.
class Recorder : public UFMIDIChannelInControllerDelegate {
public:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  // Atomic because the callback reads it outside the mutex while the test thread switches it.
  std::atomic<bool> raise{false};

  BOOL answersMIDISelector(SEL selector) const override {
    return selector == "midiChannelIn:noteEvent:"_sel || selector == "midiChannelIn:controlChange:"_sel;
  }
  void midiChannelIn_noteEvent(UFMIDIChannelInController*, const tagUFMIDINote* note) override {
    Add("note ch" + std::to_string(note->channelNumber) + " " + std::to_string(note->noteValue) +
        (note->noteOn ? " on " : " off ") + std::to_string(note->noteVelocity));
  }
  void midiChannelIn_controlChange(UFMIDIChannelInController*, const tagUFMIDIControlChange* change) override {
    Add("cc ch" + std::to_string(change->channelNumber) + " " + std::to_string(change->controlMessage) + "=" +
        std::to_string(change->controlValue));
    // Raised after the event has been recorded, so the test can see that the call happened even
    // though it ended in an exception.
    if (raise) NSException::raise_format(NSGenericException, "from the delegate"_ns);
  }
  void Add(std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(text));
    changed.notify_all();
  }
  // Returns as soon as count events are there, or after five seconds with whatever has come, so a
  // lost event shows up as a mismatch and not as a hang. It hands over the whole list, even beyond
  // count, and empties it. WaitFor(0) does not wait and simply drains the list.
  std::vector<std::string> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= count; });
    auto out = events;
    events.clear();
    return out;
  }
};

// A packet list holding one packet with time stamp 0, which means now. The list pointer aims into
// the object's own buffer, so use it only while the object lives and do not copy the object: the
// copy would point into the original. A temporary lasts to the end of the full expression, long
// enough for the send call.
struct Bytes {
  Byte buffer[512];
  MIDIPacketList* list = reinterpret_cast<MIDIPacketList*>(buffer);
  explicit Bytes(std::vector<Byte> bytes) {
    MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 0, bytes.size(), bytes.data());
  }
};

class ChannelIn : public ::testing::Test {
protected:
  void SetUp() override {
    keyboard = UFMIDIClient::alloc()->initWithClientName("test keyboard"_ns);
    // Retained because the test needs the source beyond any autorelease pool; TearDown balances
    // it. The source exists before the controller wakes, so tests can play at once without waiting
    // for a setup change.
    source = UFMIDIEndpoint::sourceEndpointWithClient_outputSourceName(keyboard, "keys"_ns)->retain();
    controller = UFMIDIChannelInController::new_();
    controller->setDelegate(&recorder);
    controller->awakeFromNib();
  }
  void TearDown() override {
    // The controller goes first, while the source, the client and the recorder it reports to still
    // exist.
    controller->release();
    source->release();
    keyboard->release();
  }
  void Play(std::vector<Byte> bytes) { ASSERT_TRUE(source->receivedMIDIPacketList(Bytes(std::move(bytes)).list)); }

  Recorder recorder;
  UFMIDIClient* keyboard = nullptr;
  UFMIDIEndpoint* source = nullptr;
  UFMIDIChannelInController* controller = nullptr;
};

TEST_F(ChannelIn, AVirtualSourceReachesTheDelegateThroughEveryLayer) {
  ASSERT_TRUE(controller->midiClient());
  EXPECT_TRUE(controller->midiClient()->midiClientName()->isEqualToString("UFMIDIChannelInController"_ns));
  EXPECT_TRUE(controller->midiInputPort()->portName()->isEqualToString("UFMIDIClientInputPort"_ns));
  EXPECT_TRUE(controller->midiInputPort()->delegateMessageData());
  EXPECT_TRUE(controller->midiInputPort()->delegatePacketData());

  // Clock bytes between the bytes of a note and a running-status control change.
  Play({0x91, 0x3C, 0xF8, 0x64, 0x80, 0x3C, 0x00, 0x91, 0x3E, 0x00, 0xB2, 0x01, 0x7F, 0xF8, 0x01, 0x00});
  // The clock bytes (F8) leave no event and do not disturb the message around them. 91 3C 64 is
  // note 60 on with velocity 100, and 80 3C 00 is a plain note off. 91 3E 00 is a note on with
  // velocity 0, which counts as off. B2 01 7F gives control 1=127, and the closing 01 00 reuses
  // status B2 to give 1=0.
  EXPECT_EQ(recorder.WaitFor(5), (std::vector<std::string>{"note ch1 60 on 100", "note ch0 60 off 0",
                                                             "note ch1 62 off 0", "cc ch2 1=127", "cc ch2 1=0"}));
  // The note values still describe the last note, 0x3E = 62, although control changes came after
  // it.
  EXPECT_EQ(controller->midiNoteValue(), 62u);
  EXPECT_FALSE(controller->midiNoteOn());
  EXPECT_EQ(controller->midiControlMessage(), 1u);
}

TEST_F(ChannelIn, ListenChannelFilters) {
  struct Case {
    int listen;
    std::vector<std::string> heard;
  };
  // Listen channel 0 hears everything, while 1 to 16 select the channel one lower in the status
  // byte: 16 hears only BF, whose low four bits are 15.
  const Case cases[] = {{0, {"cc ch0 7=1", "cc ch15 7=2", "cc ch5 7=3"}}, {1, {"cc ch0 7=1"}}, {16, {"cc ch15 7=2"}}};
  for (const Case& c : cases) {
    controller->setListenChannel(c.listen);
    Play({0xB0, 0x07, 0x01, 0xBF, 0x07, 0x02, 0xB5, 0x07, 0x03});
    EXPECT_EQ(recorder.WaitFor(c.heard.size()), c.heard) << c.listen;
    // Waiting for the expected count cannot show that nothing more follows. The pause gives a
    // wrongly passed event time to arrive, and the drain after it must then come back empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(recorder.WaitFor(0), std::vector<std::string>{}) << c.listen;
  }
}

TEST_F(ChannelIn, SourcesAppearingLaterAreConnectedAndExceptionsStayInTheCallback) {
  UFMIDIEndpoint* later = UFMIDIEndpoint::sourceEndpointWithClient_outputSourceName(keyboard, "later"_ns)->retain();
  // The setup change reconnects every source; poll until the new one reaches the controller.
  recorder.raise = true;
  std::vector<std::string> heard;
  // Tries for about a second at most (50 times 20 ms). The events are copied under the lock
  // without being cleared, so repeats pile up in the recorder until the drain below.
  for (int n = 0; n < 50 && heard.empty(); ++n) {
    ASSERT_TRUE(later->receivedMIDIPacketList(Bytes({0xB0, 0x10, 0x20}).list));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(recorder.mutex);
    heard = recorder.events;
  }
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0], "cc ch0 16=32");
  // What is still on its way arrives (and raises) before the delegate stops raising.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  recorder.raise = false;
  // Drops the repeats left over from polling, so that the next wait sees only the new note. That
  // note also shows that delivery goes on after the delegate has raised.
  recorder.WaitFor(0);
  Play({0x90, 0x40, 0x01});
  EXPECT_EQ(recorder.WaitFor(1), std::vector<std::string>{"note ch0 64 on 1"});
  later->release();
}

TEST(UFMIDIChannel, NamesAndNotePackets) {
  NSArray* in = UFMIDIChannel::inputChannelNames();
  // Entry 0 is the "**" line, so entry n names channel n, the same numbering setListenChannel
  // takes. The output list has no such entry and is one shorter.
  ASSERT_EQ(in->count(), 17u);
  EXPECT_TRUE(static_cast<NSString*>(in->objectAtIndex(0))->isEqualToString("**"_ns));
  EXPECT_TRUE(static_cast<NSString*>(in->objectAtIndex(16))->isEqualToString("16"_ns));
  EXPECT_EQ(UFMIDIChannel::outputChannelNames()->count(), 16u);
  NSArray* controls = UFMIDIChannelInController::controlMessageNames();
  ASSERT_EQ(controls->count(), 128u);
  EXPECT_TRUE(static_cast<NSString*>(controls->objectAtIndex(127))->isEqualToString("127"_ns));
  EXPECT_TRUE(static_cast<NSString*>(controls->objectAtIndex(5))->isEqualToString("05"_ns));

  // Values out of range are masked, not clamped: channel 0x13 becomes 3 (status 0x93), note 0xBC
  // becomes 0x3C and velocity 0x80 becomes 0.
  const MIDIPacketList on = UFMIDINotePacketList::packetListForNoteOn_noteChannel_noteValue_noteVelocity(YES, 0x13, 0xBC,
                                                                                                        0x80);
  EXPECT_EQ(on.numPackets, 1u);
  EXPECT_EQ((std::vector<Byte>(on.packet[0].data, on.packet[0].data + on.packet[0].length)),
            (std::vector<Byte>{0x93, 0x3C, 0x00}));
  const MIDIPacketList off = UFMIDINotePacketList::packetListForNoteOn_noteChannel_noteValue_noteVelocity(NO, 2, 60, 64);
  EXPECT_EQ(off.packet[0].data[0], 0x82);
}

TEST(UFMIDIObject, WrappersOfEndpointsAndPorts) {
  UFMIDIClient* client = UFMIDIClient::alloc()->initWithClientName("wrappers"_ns);
  UFMIDIEndpoint* source = UFMIDIEndpoint::sourceEndpointWithClient_outputSourceName(client, "wrapped source"_ns);
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->disposeEndPoint());
  EXPECT_TRUE(source->displayName()->isEqualToString("wrapped source"_ns));
  UFMIDIEndpoint* found = UFMIDIEndpoint::endpointWithUniqueID(source->uniqueID());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->midiEndpoint(), source->midiEndpoint());
  // Only the wrapper that created the source disposes it. A wrapper found by lookup refers to the
  // same endpoint and must leave it alone, or it would be disposed twice.
  EXPECT_FALSE(found->disposeEndPoint());
  EXPECT_FALSE(UFMIDIEndpoint::endpointWithUniqueID(0x7FFFFFF0));
  EXPECT_FALSE(UFMIDIEndpoint::destinationEndpointWithName("no such destination"_ns));
  // Compares the raw references, since the same endpoint can have several wrapper objects.
  const auto listed = [](NSArray* endpoints, MIDIEndpointRef endpoint) {
    bool found = false;
    for (id e : *endpoints) found |= static_cast<UFMIDIEndpoint*>(e)->midiEndpoint() == endpoint;
    return found;
  };
  EXPECT_TRUE(listed(UFMIDIEndpoint::sources(), source->midiEndpoint()));
  EXPECT_FALSE(listed(UFMIDIEndpoint::destinations(), source->midiEndpoint()));
  MIDIEndpointRef destination = 0;
  // Created with CoreMIDI directly, so no wrapper owns it and the test has to dispose it itself.
  // The read procedure can be null as nothing is sent to it.
  ASSERT_EQ(MIDIDestinationCreate(client->midiClient(), CFSTR("wrapped destination"), nullptr, nullptr, &destination),
            noErr);
  EXPECT_TRUE(listed(UFMIDIEndpoint::destinations(), destination));
  EXPECT_FALSE(listed(UFMIDIEndpoint::sources(), destination));
  UFMIDIEndpoint* named = UFMIDIEndpoint::destinationEndpointWithName("wrapped destination"_ns);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->midiEndpoint(), destination);
  EXPECT_EQ(MIDIEndpointDispose(destination), noErr);
  EXPECT_TRUE(source->midiProperties(YES)->objectForKey("uniqueID"_ns));

  UFMIDIClientOutputPort* out = UFMIDIClientOutputPort::outputPortWithClient_outputPortName(client, "out"_ns);
  EXPECT_NE(out->midiPort(), 0u);
  EXPECT_FALSE(out->sendEndpoint_midiPacketList(source, Bytes({0x90, 1, 2}).list));  // a source is no destination

  // The abstract base raises; an object with no MIDI object reads no properties.
  UFMIDIObject* base = UFMIDIObject::new_();
  EXPECT_THROW(base->midiObject(), NS::Exception);
  base->release();
  UFMIDIEndpoint* none = UFMIDIEndpoint::endpointWithMIDIEndpoint(0);
  // With a zero reference the string is null, the integer is 0, and the dictionary is empty but
  // not null.
  EXPECT_FALSE(none->stringPropertyWithID(kMIDIPropertyName));
  EXPECT_EQ(none->integerPropertyWithID(kMIDIPropertyUniqueID), 0);
  EXPECT_EQ(none->midiProperties(NO)->count(), 0u);
  client->release();
}

}  // namespace
