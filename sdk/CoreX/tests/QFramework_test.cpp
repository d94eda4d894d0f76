/*
 * Checks calls that are passed on to a QuickTime framework loaded at run time from the folder
 * named by LUMIVEX_SYSTEM_LIBRARY. The fixture points that variable at the built library before a
 * test body runs and supplies a temporary folder for movies and files. Two tests use the real
 * framework, for sample times and for data references; the last one swaps the folder and repeats
 * the calls in child processes. Expected failures are checked by return value and by the reports
 * captured around the call.
 */
#include <Testing/FSRefPaths.h>
#include <Testing/ForkedChild.h>
#include <Testing/ReportCapture.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <TestMovieWriter.h>

#include <CoreX/QFramework.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Testing::RefOf;
using Testing::ReportCapture;
using Testing::RunInChild;
using Testing::TemporaryFolder;

// Returns null when the movie cannot be opened, since the result code is ignored and the movie
// starts as null. The property holds the address of the string reference, so the string is
// released after the call. The caller disposes of the movie.
Movie OpenMovie(const std::string& path) {
  CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
  QTNewMoviePropertyElement property{kQTPropertyClass_DataLocation, kQTDataLocationPropertyID_CFStringPosixPath,
                                     sizeof(text), &text, 0};
  Movie movie = nullptr;
  NewMovieFromProperties(1, &property, 0, nullptr, &movie);
  CFRelease(text);
  return movie;
}

// Copies the bytes so that two handles can be compared by content; a null handle gives the same
// empty vector as an empty one.
std::vector<char> BytesOf(Handle handle) {
  return handle ? std::vector<char>(*handle, *handle + GetHandleSize(handle)) : std::vector<char>();
}

// The built QuickTime.framework, in the system domain's Frameworks folder of the build.
class QFrameworkTest : public ::testing::Test {
protected:
  // Being a fixture member, it is set before the test body starts and lasts until after the
  // temporary folder is gone.
  Testing::ScopedEnvironment system{"LUMIVEX_SYSTEM_LIBRARY", LUMIVEX_BUILT_SYSTEM_LIBRARY};
  TemporaryFolder tmp;
};

TEST_F(QFrameworkTest, SampleTimesComeFromTheProgramsOwnMovie) {
  QuickTimeTest::TestMovie spec;
  spec.frames = 7;
  const fs::path file = tmp.path() / "seven.mov";
  ASSERT_TRUE(QuickTimeTest::WriteTestMovie(file, spec));
  Movie movie = OpenMovie(file);
  ASSERT_NE(movie, nullptr);
  // Tracks are counted from 1, as samples are below.
  Media media = GetTrackMedia(GetMovieIndTrack(movie, 1));
  const long count = GetMediaSampleCount(media);
  const TimeValue64 duration = GetMediaDisplayDuration(media);
  ASSERT_EQ(count, 7);
  ASSERT_GT(duration, 0);

  // Back to back from 0 to the media's end, evenly spaced.
  TimeValue64 expectedStart = 0;
  for (SInt64 sample = 1; sample <= count; ++sample) {
    // Neither -1 is a possible answer, so an output left unwritten fails the checks.
    TimeValue64 start = -1, length = -1;
    ReportCapture observed;
    ASSERT_TRUE(QFramework::SampleNumToMediaDecodeTime(media, sample, &start, &length)) << sample;
    EXPECT_TRUE(observed.messages().empty());
    EXPECT_EQ(start, expectedStart) << sample;
    // The duration need not divide evenly: 100 units over 7 samples is about 14.29 each, so
    // lengths of 14 and 15 both pass. The exact sum after the loop keeps such rounding from adding
    // up.
    EXPECT_NEAR(double(length), double(duration) / double(count), 1.0) << sample;
    expectedStart = start + length;
  }
  EXPECT_EQ(expectedStart, duration);

  // Outside the media, and without a media: reported with the Movie Toolbox's error.
  struct Case {
    Media media;
    SInt64 sample;
    OSErr error;
  };
  // With 7 samples these are numbers 0 and 8, one step outside each end, and then a valid number
  // without a media.
  for (const Case& c : {Case{media, 0, paramErr}, Case{media, count + 1, paramErr}, Case{nullptr, 1, invalidMedia}}) {
    ReportCapture observed;
    TimeValue64 start = 0, length = 0;
    EXPECT_FALSE(QFramework::SampleNumToMediaDecodeTime(c.media, c.sample, &start, &length));
    EXPECT_EQ(observed.Conditions(), std::vector<std::string>{"fOk = (error==noErr)"}) << c.sample;
    // The message carries the error as a number, so for paramErr the text looked for begins with
    // "-50=".
    EXPECT_EQ(observed.Containing(std::to_string(c.error) + "=SampleNumToMediaDecodeTime()"), 1u) << c.sample;
  }
  // Disposed of after the last use of the media, which belongs to the movie.
  DisposeMovie(movie);
}

TEST_F(QFrameworkTest, DataReferencesToFilesThatNeedNotExistYet) {
  // Symbolic links are resolved so that parent_path() below is the same folder that ".." reaches
  // from here.
  const fs::path folder = fs::canonical(tmp.path());
  const FSRef folderRef = RefOf(folder);
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // file is used.
  std::ofstream(folder / "there.png") << "existing";

  // An existing file: the same reference as from its own FSRef.
  Handle byName = nullptr, byRef = nullptr;
  OSType typeByName = 0, typeByRef = 0;
  const FSRef fileRef = RefOf(folder / "there.png");
  ASSERT_EQ(QFramework::NewDataReferenceFromFSRefCFString(&folderRef, CFSTR("there.png"), 0, &byName, &typeByName), noErr);
  ASSERT_EQ(QFramework::NewDataReferenceFromFSRef(&fileRef, 0, &byRef, &typeByRef), noErr);
  EXPECT_EQ(BytesOf(byName), BytesOf(byRef));
  EXPECT_EQ(typeByName, typeByRef);
  DisposeHandle(byName);
  DisposeHandle(byRef);

  // A file made after its reference: unreadable at first, then read through the reference.
  Handle later = nullptr;
  OSType type = 0;
  ASSERT_EQ(QFramework::NewDataReferenceFromFSRefCFString(&folderRef, CFSTR("caf\u00e9.png"), 0, &later, &type), noErr);
  std::vector<UInt8> bytes;
  // Making the reference succeeds without the file; the absence shows when it is read.
  EXPECT_EQ(QuickTimeEngine::ReadDataReference(later, type, 1024, bytes), fnfErr);
  std::ofstream(folder / "caf\u00e9.png") << "made later";
  ASSERT_EQ(QuickTimeEngine::ReadDataReference(later, type, 1024, bytes), noErr);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "made later");
  DisposeHandle(later);

  // A reference whose name would lead out of its folder is not read.
  std::ofstream(folder.parent_path() / (folder.filename().string() + "-outside")) << "outside";
  // Built by hand, the folder's FSRef followed by the name's bytes, because the function that
  // makes references refuses a name like this one.
  Handle escaping = nullptr;
  ASSERT_EQ(PtrToHand(&folderRef, &escaping, sizeof folderRef), noErr);
  const std::string outside = "../" + folder.filename().string() + "-outside";
  ASSERT_EQ(PtrAndHand(outside.data(), escaping, long(outside.size())), noErr);
  EXPECT_EQ(QuickTimeEngine::ReadDataReference(escaping, AliasDataHandlerSubType, 1024, bytes), paramErr);
  // The vector still held "made later" from the read above, so being empty shows that a refused
  // read clears it.
  EXPECT_TRUE(bytes.empty());
  DisposeHandle(escaping);
  // This file lies beside the temporary folder, not in it, so it has to be removed separately.
  fs::remove(folder.parent_path() / (folder.filename().string() + "-outside"));

  // Names that are not one item of the folder, a folder that is a file, flags: refused and reported.
  struct Case {
    const FSRef* folder;
    CFStringRef name;
    UInt32 flags;
    OSErr result;
  };
  const Case cases[] = {
      {&folderRef, CFSTR("../escape.png"), 0, bdNamErr},
      {&folderRef, CFSTR(".."), 0, bdNamErr},
      {&folderRef, CFSTR(""), 0, bdNamErr},
      {&fileRef, CFSTR("inside.png"), 0, dirNFErr},
      {&folderRef, CFSTR("x.png"), 1, paramErr},
      {&folderRef, nullptr, 0, paramErr},
      {nullptr, CFSTR("x.png"), 0, paramErr},
  };
  for (const Case& c : cases) {
    ReportCapture observed;
    // A dummy value that is not null and not dereferenced here; the call must replace it with null
    // even when it refuses.
    Handle dataRef = reinterpret_cast<Handle>(1);
    EXPECT_EQ(QFramework::NewDataReferenceFromFSRefCFString(c.folder, c.name, c.flags, &dataRef, &type), c.result);
    EXPECT_EQ(dataRef, nullptr);
    EXPECT_EQ(observed.Conditions(), std::vector<std::string>{"result==noErr"});
  }
}

// The framework object stays loaded once loaded, so the missing cases run in children.
TEST_F(QFrameworkTest, AMissingFrameworkOrFunctionIsReported) {
  struct Case {
    const char* name;
    bool hasFramework;  // false: no QuickTime.framework; true: one without the functions
    std::vector<std::string> sampleReports;
  };
  // Without a framework both the failed load and the later loaded check report. With one that
  // lacks the function, the report shows the call with CFSTR already expanded, so this text
  // depends on how the headers define that macro.
  const Case cases[] = {
      {"no framework", false, {"sQuickTime.LoadSystemFramework()", "sQuickTime.IsLoaded()"}},
      {"no function",
       true,
       {"sQuickTime.Call(((CFStringRef) __builtin___CFStringMakeConstantString (\"\" \"SampleNumToMediaDecodeTime\" "
        "\"\")), theMedia, logicalSampleNum, sampleDecodeTime,sampleDecodeDuration )"}},
  };
  for (const Case& c : cases) {
    TemporaryFolder library;
    fs::create_directories(library.path() / "Frameworks");
    if (c.hasFramework)  // a framework that loads but has other functions
      fs::copy(fs::path(LUMIVEX_BUILT_SYSTEM_LIBRARY) / "Frameworks/System.framework",
               library.path() / "Frameworks/QuickTime.framework", fs::copy_options::recursive);
    // Overrides the fixture's setting for this round, and must come before the child starts, which
    // inherits the environment.
    Testing::ScopedEnvironment moved("LUMIVEX_SYSTEM_LIBRARY", library.path().c_str());
    const auto child = RunInChild([] {
      // A forked child starts with whatever the parent had already loaded, and would otherwise go
      // on using the built framework.
      QuickTimeFramework::Shared().Unload();  // as in a process that has not used it yet
      ReportCapture observed;
      TimeValue64 start = 0, length = 0;
      std::printf("%d\n", int(QFramework::SampleNumToMediaDecodeTime(nullptr, 1, &start, &length)));
      // Printed before the second call, so that call shows up in the output by its result alone.
      for (const auto& condition : observed.Conditions()) std::printf("%s\n", condition.c_str());
      FSRef folder{};
      Handle dataRef = nullptr;
      OSType type = 0;
      std::printf("%d\n", int(QFramework::NewDataReferenceFromFSRefCFString(&folder, CFSTR("x"), 0, &dataRef, &type)));
    });
    // The whole output is compared. Without a framework it is four lines: 0 for false, the two
    // reports, and -50, which is paramErr.
    std::string expected = "0\n";
    for (const auto& report : c.sampleReports) expected += report + "\n";
    expected += "-50\n";
    EXPECT_EQ(child.out, expected) << c.name;
  }
}

}  // namespace
