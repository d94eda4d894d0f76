#include "MixerTestSupport.h"

#include <LumivexMIDI/LumivexMIDIController.h>

#include <CocoaX/CocoaFoundation/NSObject_PersistentKeyPaths.h>
#include <Testing/PipedProcess.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using mixtest::MixerRig;
using mixtest::RecordingOutput;

struct MasterOutput {
  RecordingOutput master;
};

// The mixer and fader of the application, a channel controller listening to every MIDI source, and the map
// between them, wired as the main nib wires them; a virtual source plays into it.
struct MIDIRig : MasterOutput, MixerRig {
  MIDIRig() : MixerRig(&master) {
    import_LumivexMIDIController();
    fade->setCrossFadeSliderView(fader.get());
    fade->setMixController(mixer.get());
    fade->awakeFromNib();
    // By name, as the main nib connects them.
    map->setValue_forKey(mixer.get(), "outletMixController"_ns);
    map->setValue_forKey(fade.get(), "outletXFadeController"_ns);
    map->setValue_forKey(channelIn.get(), "outletMIDIChannelInController"_ns);
    map->performSelector("awakeFromNib"_sel);
    channelIn->setValue_forKey(map.get(), "delegate"_ns);
    keyboard = NS::Ref<UFMIDIClient>::Adopt(UFMIDIClient::alloc()->initWithClientName("test keyboard"_ns));
    source = UFMIDIEndpoint::sourceEndpointWithClient_outputSourceName(keyboard, "keys"_ns);
    channelIn->performSelector("awakeFromNib"_sel);
  }
  ~MIDIRig() { channelIn->setDelegate(nullptr); }

  void Play(std::vector<Byte> bytes) {
    Byte buffer[512];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 0, bytes.size(), bytes.data());
    ASSERT_TRUE(source->receivedMIDIPacketList(list));
  }
  // Runs the main run loop until `done` or 2 s.
  static bool RunUntil(const std::function<bool()>& done, double seconds = 2.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
    return done();
  }
  // Runs the main run loop for a while: what is posted arrives.
  static void Settle(double seconds = 0.15) { RunUntil([] { return false; }, seconds); }
  double Position() const { return NSSlider_NormalValue::normalValue(fade->mixFadeSlider()); }

  NS::Ref<XFadeController> fade = mixtest::MakeView<XFadeController>();
  NS::Ref<UFMIDIChannelInController> channelIn = NS::Ref<UFMIDIChannelInController>::Adopt(
      static_cast<UFMIDIChannelInController*>(UFMIDIChannelInController::new_()));
  NS::Ref<LumivexMIDIController> map = NS::Ref<LumivexMIDIController>::Adopt(LumivexMIDIController::new_());
  NS::Ref<UFMIDIClient> keyboard;
  NS::Ref<UFMIDIEndpoint> source;
};

TEST(MIDIControlMap, NotesSelectTransitionsAndCutTheFader) {
  MIDIRig rig;
  ASSERT_TRUE(rig.source);
  struct Case {
    const char* name;
    std::vector<Byte> bytes;
    int transition;  // expected afterwards
    double position;
  };
  const Case cases[] = {
      {"note 64: wipe", {0x90, 64, 100}, kMixTransitionWipe, 0},
      {"its note off does nothing", {0x80, 64, 0, 0x90, 60, 0}, kMixTransitionWipe, 0},
      {"velocity 0 is a release", {0x90, 62, 0}, kMixTransitionWipe, 0},
      {"note 69: gradient", {0x93, 69, 1}, kMixTransitionGradient, 0},
      {"note 37: cut over", {0x90, 37, 90}, kMixTransitionGradient, 1},
      {"note 39: cut left", {0x90, 39, 90}, kMixTransitionGradient, 0},
      {"note 41: cut right", {0x90, 41, 90}, kMixTransitionGradient, 1},
      {"an unmapped note", {0x90, 50, 90}, kMixTransitionGradient, 1},
      {"note 60: cross-fade ramp", {0x90, 60, 90}, kMixTransitionCrossFade, 1},
  };
  for (const Case& c : cases) {
    rig.Play(c.bytes);
    MIDIRig::Settle();
    EXPECT_EQ(rig.mixer->transition(), c.transition) << c.name;
    EXPECT_DOUBLE_EQ(rig.Position(), c.position) << c.name;
  }

  // Two mappings on one note: the wipe comes first.
  rig.map->setMidiNoteForFadeNow(NSNumber::numberWithInt(64));
  rig.Play({0x90, 64, 90});
  MIDIRig::Settle();
  EXPECT_EQ(rig.mixer->transition(), kMixTransitionWipe);
  EXPECT_DOUBLE_EQ(rig.Position(), 1);

  // Disabled, or not on the listened channel: nothing.
  rig.map->setMidiEnabled(NO);
  rig.Play({0x90, 69, 90, 0xB0, 1, 0});
  MIDIRig::Settle();
  EXPECT_EQ(rig.mixer->transition(), kMixTransitionWipe);
  EXPECT_DOUBLE_EQ(rig.Position(), 1);
  rig.map->setMidiEnabled(YES);
  rig.channelIn->setListenChannel(2);
  rig.Play({0x90, 69, 90});
  MIDIRig::Settle();
  EXPECT_EQ(rig.mixer->transition(), kMixTransitionWipe);
  rig.Play({0x91, 69, 90});
  EXPECT_TRUE(MIDIRig::RunUntil([&] { return rig.mixer->transition() == kMixTransitionGradient; }));
}

TEST(MIDIControlMap, TheControllerMovesTheFaderAndAFastMoveEndsWhereItStopped) {
  MIDIRig rig;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  rig.Play({0xB0, 1, 127});
  EXPECT_TRUE(MIDIRig::RunUntil([&] { return rig.Position() == 1.0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  rig.Play({0xB0, 7, 0});  // another controller
  MIDIRig::Settle(0.1);
  EXPECT_DOUBLE_EQ(rig.Position(), 1.0);

  // A sweep down in 2 ms steps: far faster than one value per 0.05 s, and it must still end at 64.
  std::vector<double> seen;
  for (int value = 127; value >= 64; value -= 3) {
    rig.Play({0xB0, 1, Byte(value)});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    if (seen.empty() || seen.back() != rig.Position()) seen.push_back(rig.Position());
  }
  rig.Play({0xB0, 1, 64});
  EXPECT_TRUE(MIDIRig::RunUntil([&] { return std::abs(rig.Position() - 64 / 127.0) < 1e-6; }));
  EXPECT_LT(seen.size(), 6u) << "values were not limited";
  MIDIRig::Settle(0.2);
  EXPECT_NEAR(rig.Position(), 64 / 127.0, 1e-6);

  // Values 0 and 127 reach the ends exactly.
  rig.Play({0xB0, 1, 0});
  EXPECT_TRUE(MIDIRig::RunUntil([&] { return rig.Position() == 0.0; }));
}

TEST(MIDIControlMap, PersistentKeyPathsReadAndRestore) {
  MIDIRig rig;
  rig.map->setMidiNoteForWipe3(NSNumber::numberWithInt(70));
  rig.map->setMidiEnabled(NO);
  rig.channelIn->setListenChannel(5);
  NSSet* keyPaths = LumivexMIDIController::persistentObjectKeyPaths();
  EXPECT_EQ(keyPaths->count(), 11u);
  NSDictionary* saved = NSObject_PersistentKeyPaths::persistentDictionaryWithValuesForKeyPaths(rig.map.get(), keyPaths);
  EXPECT_EQ(saved->count(), 11u);

  MIDIRig other;
  other.map->setMidiCrossfadeControlMessage(7);
  EXPECT_EQ(NSObject_PersistentKeyPaths::setPersistentDictionary_withValuesForKeyPaths(other.map.get(), saved, keyPaths),
            11);
  EXPECT_EQ(other.map->midiNoteForWipe3()->intValue(), 70);
  EXPECT_FALSE(other.map->midiEnabled());
  EXPECT_EQ(other.channelIn->listenChannel(), 5);
  EXPECT_EQ(other.map->midiCrossfadeControlMessage(), 7u);  // not among them
  EXPECT_EQ(other.map->controlMessageNames()->count(), 128u);
}

// Another program's sequencer port drives the mixer the same way.
TEST(MIDIControlMap, ASequencerPortOfAnotherProgram) {
  if (!CoreMIDI::HasSequencer()) GTEST_SKIP() << "no MIDI sequencer on this machine";
  MIDIRig rig;
  rig.mixer->setTransition(kMixTransitionPIP);
  Testing::PipedProcess peer(MIDI_SOURCE_PEER);  // plays note 60 on channel 1
  peer.ReadLine();
  // The new port is announced; the channel controller connects it.
  EXPECT_TRUE(MIDIRig::RunUntil([&] { return rig.mixer->transition() == kMixTransitionCrossFade; }, 5.0));
  peer.CloseInput();
  EXPECT_EQ(peer.Wait(), 0);
}

}  // namespace
