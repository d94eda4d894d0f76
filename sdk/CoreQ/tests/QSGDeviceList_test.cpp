/*
 * Builds device lists by hand in the Sequence Grabber's handle layout and checks how they are
 * walked, searched, validated and handed over. Make fills a list and gives it to a QSGDeviceList
 * together with the fixture's grabber. The walk helpers then turn each iterator position into text
 * such as "0:1 a1", so a whole walk compares as one vector. The lists are locals of the test
 * bodies, so they are gone before TearDown closes the grabber.
 */
#include <CoreQ/QSGDeviceList.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Iterator = QSGDeviceList::InputIterator;

// With hasInputList false the record's inputs handle stays null, which differs from a list that
// exists and counts zero inputs. The walks have to step over both.
struct Device {
  std::string name;
  std::vector<std::string> inputs;
  bool hasInputList = true;
};

// Writes a Pascal string: the length byte first, then at most 63 characters, which fills the 64
// bytes of a Str63.
void PutName(unsigned char* to, const std::string& name) {
  to[0] = UInt8(name.size());
  std::memcpy(to + 1, name.data(), std::min<size_t>(name.size(), 63));
}

// A list as a grabber makes it, disposed by the grabber.
class Lists : public ::testing::Test {
protected:
  void SetUp() override { mGrabber = OpenDefaultComponent(SeqGrabComponentType, 0); }
  void TearDown() override { CloseComponent(mGrabber); }

  void Make(QSGDeviceList& list, const std::vector<Device>& devices) {
    // Room for one entry is kept even when there are no devices. The cleared memory also leaves
    // the inputs handle null for devices that are skipped below.
    const size_t entries = std::max<size_t>(devices.size(), 1);
    auto h = reinterpret_cast<SGDeviceList>(
        NewHandleClear(Size(offsetof(SGDeviceListRecord, entry) + entries * sizeof(SGDeviceName))));
    (**h).count = short(devices.size());
    // The handle is dereferenced afresh on each use, because allocating an input list may move an
    // unlocked block and leave a saved pointer stale.
    for (size_t i = 0; i < devices.size(); ++i) {
      PutName((**h).entry[i].name, devices[i].name);
      if (!devices[i].hasInputList) continue;
      const size_t count = std::max<size_t>(devices[i].inputs.size(), 1);
      auto inputs = reinterpret_cast<SGDeviceInputList>(
          NewHandleClear(Size(offsetof(SGDeviceInputListRecord, entry) + count * sizeof(SGDeviceInputName))));
      (**inputs).count = short(devices[i].inputs.size());
      for (size_t k = 0; k < devices[i].inputs.size(); ++k) PutName((**inputs).entry[k].name, devices[i].inputs[k]);
      (**h).entry[i].inputs = inputs;
    }
    list.Adopt(mGrabber, h);
  }

  SeqGrabComponent mGrabber = nullptr;
};

// Takes the length from the first byte, since a Pascal string need not end in a zero.
std::string Name(const Str63 name) { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }
std::string Where(const Iterator& it) { return std::to_string(it.device) + ":" + std::to_string(it.input) + " " + Name(it.inputName); }

// The iterator is read only after a call returned true; the first false ends the walk.
std::vector<std::string> WalkForward(const QSGDeviceList& list) {
  std::vector<std::string> seen;
  Iterator it;
  for (bool more = list.GetFirstInput(it); more; more = list.GetNextInput(it)) seen.push_back(Where(it));
  return seen;
}

std::vector<std::string> WalkBackward(const QSGDeviceList& list) {
  std::vector<std::string> seen;
  Iterator it;
  for (bool more = list.GetLastInput(it); more; more = list.GetPrevInput(it)) seen.push_back(Where(it));
  return seen;
}

// Indices stay those of the stored list even when devices are skipped: with B lacking a list, C is
// still device 2. The backward walk must give the same positions reversed, here 2:1, 2:0, 0:0.
TEST_F(Lists, WalkEveryInputInOneOrderBothWays) {
  struct Case {
    const char* what;
    std::vector<Device> devices;
    std::vector<std::string> forward;
  };
  const Case cases[] = {
      {"two devices with inputs", {{"A", {"a0", "a1"}}, {"B", {"b0"}}}, {"0:0 a0", "0:1 a1", "1:0 b0"}},
      {"the first device has no inputs", {{"A", {}}, {"B", {"b0", "b1"}}}, {"1:0 b0", "1:1 b1"}},
      {"a device in the middle without an input list",
       {{"A", {"a0"}}, {"B", {}, false}, {"C", {"c0", "c1"}}},
       {"0:0 a0", "2:0 c0", "2:1 c1"}},
      {"the last device has no inputs", {{"A", {"a0", "a1"}}, {"B", {}}}, {"0:0 a0", "0:1 a1"}},
      {"no device has inputs", {{"A", {}}, {"B", {}, false}}, {}},
      {"no devices", {}, {}},
  };
  Testing::ReportCapture reports;
  for (const Case& c : cases) {
    QSGDeviceList list;
    Make(list, c.devices);
    EXPECT_EQ(WalkForward(list), c.forward) << c.what;
    // The last input is the last one of the last device that has any.
    std::vector<std::string> backward(c.forward.rbegin(), c.forward.rend());
    EXPECT_EQ(WalkBackward(list), backward) << c.what;
  }
}

TEST_F(Lists, StepsOffTheEndsFail) {
  QSGDeviceList list;
  Make(list, {{"A", {"a0"}}, {"B", {"b0", "b1"}}});
  Iterator it;
  ASSERT_TRUE(list.GetLastInput(it));
  EXPECT_EQ(Where(it), "1:1 b1");
  EXPECT_FALSE(list.GetNextInput(it));
  // Two devices have indices 0 and 1, so a failed step forward leaves the device index one past
  // the last.
  EXPECT_EQ(it.device, 2) << "left past the end";
  ASSERT_TRUE(list.GetFirstInput(it));
  EXPECT_FALSE(list.GetPrevInput(it));

  Testing::ReportCapture reports;
  Iterator outside;
  // Device 7 does not exist, so the device name must come back empty rather than keep old text.
  outside.device = 7;
  outside.input = 3;
  EXPECT_FALSE(list.GetDeviceInputNames(outside));
  EXPECT_EQ(outside.deviceName[0], 0);
  // Now the device exists but input 3 does not: the device name is filled in and just the input
  // name is left empty.
  outside.device = 1;
  EXPECT_FALSE(list.GetDeviceInputNames(outside)) << "input 3 of a device with two";
  EXPECT_EQ(Name(outside.deviceName), "B");
  EXPECT_EQ(outside.inputName[0], 0);
  EXPECT_GE(reports.Count(), 2u);
}

TEST_F(Lists, FindsInputsByTheirWholeName) {
  QSGDeviceList list;
  Make(list, {{"A", {"Camera", "Camera 2"}}, {"B", {"Camera 2"}}});
  struct Case {
    const char* name;
    bool found;
    const char* where;
  };
  // Length byte and text are separate literals because a hex escape takes in as many hex digits as
  // follow, and the "Ca" of "Camera" would be read as part of it.
  const Case cases[] = {
      {"\x08" "Camera 2", true, "0:1 Camera 2"},  // the first in walking order
      {"\x06" "Camera", true, "0:0 Camera"},
      {"\x05" "Camer", false, ""},  // a prefix is another name
      {"\x0A" "Camera 2 X", false, ""},
      {"\x00", false, ""},
  };
  for (const Case& c : cases) {
    Iterator it;
    // Adding 1 skips the length byte, so the message shows the plain name.
    EXPECT_EQ(list.FindInputNamed(reinterpret_cast<ConstStr255Param>(c.name), it), c.found) << c.name + 1;
    if (c.found) {
      EXPECT_EQ(Where(it), c.where);
    }
  }
}

TEST_F(Lists, ValidityLooksAtDevicesNotInputs) {
  QSGDeviceList list;
  Make(list, {{"A", {"a0"}}, {"B", {}}});
  struct Case {
    SInt16 device, input;
    bool valid;
  };
  // Device 0 has one input, yet input 5 counts as valid. Device 1 exists but has no inputs and is
  // refused, as are indices outside the list.
  const Case cases[] = {{0, 0, true}, {0, 5, true}, {1, 0, false}, {2, 0, false}, {-1, 0, false}};
  for (const Case& c : cases) {
    Iterator it;
    it.device = c.device;
    it.input = c.input;
    EXPECT_EQ(list.IsValidDeviceInput(it), c.valid) << c.device << ":" << c.input;
  }
  Testing::ReportCapture reports;
  QSGDeviceList empty;
  // A list that adopted nothing must fail and report, not pass for a list of zero devices.
  SInt16 count = -1;
  EXPECT_FALSE(empty.GetDeviceNameCount(count));
  EXPECT_TRUE(reports.Quoted("IsValid()"));
  Iterator it;
  EXPECT_FALSE(empty.GetFirstInput(it));
  EXPECT_FALSE(empty.IsValidDeviceInput(it));
}

TEST_F(Lists, NamesFromOutsideStayWithinTheirBounds) {
  QSGDeviceList list;
  Make(list, {{std::string(63, 'd'), {std::string(63, 'i')}}});
  // GetList gives the handle the list itself reads, so the lengths written here are what
  // GetFirstInput meets. Both must be cut to 63, which adds 63 + 63 = 126 characters to the
  // description.
  SGDeviceList h = list.GetList();
  (**h).entry[0].name[0] = 200;  // a length no Str63 can have
  (**(**h).entry[0].inputs).entry[0].name[0] = 255;
  Iterator it;
  ASSERT_TRUE(list.GetFirstInput(it));
  EXPECT_EQ(it.deviceName[0], 63);
  EXPECT_EQ(it.inputName[0], 63);
  EXPECT_EQ(std::string(it.Description()).size(), std::string("Camera Device[0]:'' Input[0]:'' \n").size() + 126);
}

TEST_F(Lists, IteratorsCompareIndicesAndNames) {
  QSGDeviceList list;
  Make(list, {{"A", {"x", "y"}}});
  Iterator first, again, renamed;
  list.GetFirstInput(first);
  list.GetFirstInput(again);
  list.GetFirstInput(renamed);
  // Index 0 is the length byte, so this turns the first character from 'x' into 'z' and leaves the
  // length alone.
  renamed.inputName[1] = 'z';
  EXPECT_TRUE(first == again);
  EXPECT_FALSE(first == renamed) << "same indices, other name";
  EXPECT_STREQ(first.Description(), "Camera Device[0]:'A' Input[0]:'x' \n");
  Iterator cleared;
  EXPECT_TRUE(cleared.IsDeviceEmpty());
  EXPECT_TRUE(cleared.IsInputEmpty());
  // Clearing the input half must leave the device half filled.
  first.ClearInput();
  EXPECT_TRUE(first.IsInputEmpty());
  EXPECT_FALSE(first.IsDeviceEmpty());
}

TEST_F(Lists, AreDisposedOnceByTheirLastHolder) {
  // A copy would make two holders dispose one handle, so the type can only be moved.
  static_assert(!std::is_copy_constructible_v<QSGDeviceList> && !std::is_copy_assignable_v<QSGDeviceList>);
  QSGDeviceList first;
  Make(first, {{"A", {"a0"}}});
  QSGDeviceList second(std::move(first));
  EXPECT_FALSE(first.IsValid());
  EXPECT_TRUE(second.IsValid());
  QSGDeviceList third;
  Make(third, {{"B", {"b0"}}});
  third = std::move(second);  // B's list is disposed here, A's moves on
  Iterator it;
  ASSERT_TRUE(third.GetFirstInput(it));
  EXPECT_EQ(Name(it.deviceName), "A");
  // Each list is disposed exactly once when these go (a second disposal would be a double free).
}

}  // namespace
