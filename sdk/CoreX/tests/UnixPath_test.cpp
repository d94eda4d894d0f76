/*
 * Pins down how CoreUnixPath and the older LUnixPath treat path text, and how CoreUnixPath works
 * with strings, URLs, file references and the file system. Most tests run an operation inside
 * Reports(), which captures the report lines it writes, and Conditions() cuts those lines down to
 * the failed condition, so a test can compare result, output and reports together. The text
 * operations run from one table against both classes through RunOperation. The file tests work in
 * a temporary folder, and the permission test moves to a child process because it may have to give
 * up root.
 */
#include <Testing/ForkedChild.h>
#include <Testing/ReportCapture.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <CoreX/CoreRefPath.h>
#include <CoreX/CoreUnixPath.h>
#include <CoreX/LUnixPath.h>

#include <grp.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using Testing::ReportCapture;
using Testing::RunInChild;
using Testing::TemporaryFolder;
namespace fs = std::filesystem;

// The report lines written while `body` runs.
std::vector<std::string> Reports(const std::function<void()>& body) {
  // Capture has to begin before the body runs, and the texts are copied out while the capture
  // still exists.
  ReportCapture observed;
  body();
  std::vector<std::string> lines;
  for (const auto& m : observed.messages()) lines.push_back(m.text);
  return lines;
}

// The condition texts of the report lines, without "VERIFY FAILED:  code : " and the place.
std::vector<std::string> Conditions(const std::vector<std::string>& reports) {
  std::vector<std::string> conditions;
  for (const auto& line : reports) {
    const std::string head = "VERIFY FAILED:  code : ";
    const size_t in = line.rfind(" in sdk/");
    // The first rfind, limited to position 0, is a starts-with test. For "VERIFY FAILED:  code :
    // path_length in sdk/..." the head is 23 characters and " in sdk/" is found at 34, so
    // substr(23, 11) gives "path_length". A line of another shape is kept whole, so an unexpected
    // message shows up in the failed comparison instead of vanishing.
    conditions.push_back(line.rfind(head, 0) == 0 && in != std::string::npos ? line.substr(head.size(), in - head.size())
                                                                              : line);
  }
  return conditions;
}

// One text operation: its result, its output and the conditions it reported.
struct Outcome {
  bool result;
  std::string out;
  std::vector<std::string> reports;
  // Compares all three fields, so a right answer with an extra or missing report still fails.
  bool operator==(const Outcome&) const = default;
};

// Lets GoogleTest print a mismatch in readable form, such as false 'a/'
// [!IsRootPath(path.c_str());].
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << (o.result ? "true" : "false") << " '" << o.out << "' [";
  for (const auto& r : o.reports) os << r << ";";
  return os << "]";
}

// Runs the operation named by `op` on either path class, with its reports captured. A name that
// matches no line leaves the outcome at false with no text, so a new operation in the table needs
// its own line here.
template <class Path>
Outcome RunOperation(const std::string& op, const std::string& path, const char* argument) {
  Outcome o{};
  // The operations that edit a path in place work on this copy, since `path` itself is const.
  std::string text = path;
  o.reports = Conditions(Reports([&] {
    if (op == "GetPathParent") o.result = Path::GetPathParent(path, o.out);
    if (op == "GetPathJustName") o.result = Path::GetPathJustName(path, o.out);
    if (op == "GetPathExtension") o.result = Path::GetPathExtension(path, o.out);
    if (op == "HasValidFileExtension") o.result = Path::HasValidFileExtension(path);
    if (op == "HasPathExtension") o.result = Path::HasPathExtension(path, argument);
    if (op == "HasExtension") o.result = Path(path.c_str()).HasExtension(argument);
    // The comma keeps both assignments under the `if`. The text is copied out even when the call
    // fails, which lets a row show that a refused edit left the path alone, as for "a/" with
    // "pdf".
    if (op == "AddPathExtension") o.result = Path::AddPathExtension(text, argument), o.out = text;
    if (op == "ReplacePathExtension") o.result = Path::ReplacePathExtension(text, argument), o.out = text;
    if (op == "AddTrailingSlash") o.result = Path::AddTrailingSlash(text), o.out = text;
    if (op == "RemoveTrailingSlash") o.result = Path::RemoveTrailingSlash(text), o.out = text;
    if (op == "IsRootPath") o.result = Path::IsRootPath(path.c_str());
    if (op == "IsFullyQualified") o.result = Path::IsFullyQualified(path.c_str());
    if (op == "IsPartiallyQualified") o.result = Path::IsPartiallyQualified(path.c_str());
    if (op == "IsQualified") o.result = Path::IsQualified(path.c_str());
    if (op == "IsJustName") o.result = Path::IsJustName(path.c_str());
    // The prefix tells this apart from the static function of the same name. The object is made
    // inside the capture, so anything its constructor reports would count too.
    if (op == "member IsFullyQualified") o.result = Path(path.c_str()).IsFullyQualified();
    if (op == "GetPathBasePartAndNamePart") {
      std::string base, name;
      o.result = Path::GetPathBasePartAndNamePart(path, base, name);
      // Joins the two outputs with a bar so that they fit the single text field: "/a/b/c" gives
      // "/|a/b/c", and a failure that fills neither gives "|".
      o.out = base + "|" + name;
    }
  }));
  return o;
}

struct TextCase {
  const char* op;
  const char* path;
  // Null for operations that take nothing but the path.
  const char* argument;
  Outcome expected;
  std::optional<Outcome> legacy;  // what LUnixPath does when it differs
};

// IsRootPath accepts "a/" and "//" but not "/", and the parent, name and extension operations
// refuse such a path, some with a report. GetPathExtension takes everything after the last dot,
// even across a slash ("/x.y/z" gives "y/z"), while HasValidFileExtension wants the dot after the
// last slash. A replaced extension is just the last one: "a/b.tar.gz" becomes "a/b.tar.zip". Where
// a row has a separate LUnixPath outcome, the result is the same and the report is absent.
const TextCase kTextCases[] = {
    {"GetPathParent", "/a/b/", nullptr, {true, "/a/", {}}},
    {"GetPathParent", "/a/b", nullptr, {true, "/a/", {}}},
    {"GetPathParent", "a/b", nullptr, {true, "a/", {}}},
    {"GetPathParent", "/a", nullptr, {false, "", {}}},
    {"GetPathParent", "a/", nullptr, {false, "", {}}},  // a "root path"
    {"GetPathParent", "/", nullptr, {false, "", {}}},
    {"GetPathJustName", "/a/b/", nullptr, {true, "b", {}}},
    {"GetPathJustName", "/a/b.txt", nullptr, {true, "b.txt", {}}},
    {"GetPathJustName", "/a", nullptr, {false, "", {}}},
    {"GetPathJustName", "name", nullptr, {false, "", {}}},
    {"GetPathJustName", "a/", nullptr, {false, "", {"!IsRootPath(path.c_str())"}}},
    {"GetPathExtension", "/x/movie.mov", nullptr, {true, "mov", {}}},
    {"GetPathExtension", "/x.y/z", nullptr, {true, "y/z", {}}},
    {"GetPathExtension", ".profile", nullptr, {false, "", {"int(rfound_dot_at)>0"}}, Outcome{false, "", {}}},
    {"GetPathExtension", "/a/b", nullptr, {false, "", {"int(rfound_dot_at)>0"}}, Outcome{false, "", {}}},
    {"GetPathExtension", "a/", nullptr, {false, "", {"!IsRootPath(path.c_str())"}}, Outcome{false, "", {}}},
    {"HasValidFileExtension", "/x/movie.mov", nullptr, {true, "", {}}},
    {"HasValidFileExtension", "movie.mov", nullptr, {true, "", {}}},
    {"HasValidFileExtension", "/x.y/z", nullptr, {false, "", {"rfound_dot_at>rfound_slash_at"}}},
    {"HasValidFileExtension", ".profile", nullptr, {false, "", {}}},
    {"HasPathExtension", "movie.MOV", ".mov", {true, "", {}}},
    {"HasPathExtension", "movie.MOV", "mov", {true, "", {}}},
    {"HasPathExtension", "movie.mov", "avi", {false, "", {}}},
    {"HasPathExtension", "movie", "mov", {false, "", {"int(rfound_dot_at)>0", "GetPathExtension(path, s_extension)"}},
     Outcome{false, "", {}}},
    {"HasExtension", "/a/notes.txt", ".TXT", {true, "", {}}},
    {"HasExtension", "/x.y/z", "y/z", {false, "", {"rfound_dot_at>rfound_slash_at"}}},
    {"AddPathExtension", "a/b", "pdf", {true, "a/b.pdf", {}}},
    {"AddPathExtension", "a/b", ".pdf", {true, "a/b.pdf", {}}},
    {"AddPathExtension", "a/", "pdf", {false, "a/", {"!IsRootPath(inout_path.c_str())"}}},
    {"ReplacePathExtension", "a/b.txt", "pdf", {true, "a/b.pdf", {}}},
    {"ReplacePathExtension", "a/b", "pdf", {true, "a/b.pdf", {}}},
    {"ReplacePathExtension", "a/b.tar.gz", ".zip", {true, "a/b.tar.zip", {}}},
    {"ReplacePathExtension", "x/", "pdf", {false, "x/", {"!IsRootPath(path.c_str())"}}},
    {"AddTrailingSlash", "", nullptr, {true, "/", {}}},
    {"AddTrailingSlash", "a", nullptr, {true, "a/", {}}},
    {"AddTrailingSlash", "a/", nullptr, {false, "a/", {}}},
    {"RemoveTrailingSlash", "a//", nullptr, {true, "a/", {}}},
    {"RemoveTrailingSlash", "a", nullptr, {false, "a", {}}},
    {"RemoveTrailingSlash", "", nullptr, {false, "", {}}},
    {"IsRootPath", "a/", nullptr, {true, "", {}}},
    {"IsRootPath", "/", nullptr, {false, "", {}}},
    {"IsRootPath", "//", nullptr, {true, "", {}}},
    {"IsFullyQualified", "/a", nullptr, {true, "", {}}},
    {"IsFullyQualified", "a/b", nullptr, {false, "", {}}},
    {"IsPartiallyQualified", "a/b", nullptr, {true, "", {}}},
    {"IsPartiallyQualified", "/a/b", nullptr, {false, "", {}}},
    {"IsPartiallyQualified", "ab", nullptr, {false, "", {}}},
    {"IsQualified", "ab", nullptr, {false, "", {}}},
    {"IsQualified", "a/", nullptr, {true, "", {}}},
    {"IsJustName", "ab", nullptr, {true, "", {}}},
    {"IsJustName", "", nullptr, {false, "", {}}},
    {"IsJustName", "a/b", nullptr, {false, "", {}}},
    {"member IsFullyQualified", "", nullptr, {false, "", {"!IsEmpty()"}}},
    {"GetPathBasePartAndNamePart", "/a/b/c", nullptr, {true, "/|a/b/c", {}}},
    {"GetPathBasePartAndNamePart", "a/b/c", nullptr, {true, "a/|b/c", {}}},
    {"GetPathBasePartAndNamePart", "name", nullptr, {true, "name|", {}}},
    {"GetPathBasePartAndNamePart", "", nullptr, {false, "|", {"path_length"}}},
};

TEST(UnixPath, TextOperationsOfBothPathValues) {
  for (const auto& c : kTextCases) {
    SCOPED_TRACE(std::string(c.op) + "('" + c.path + "'" + (c.argument ? std::string(", '") + c.argument + "'" : "") + ")");
    EXPECT_EQ(RunOperation<CoreUnixPath>(c.op, c.path, c.argument), c.expected) << "CoreUnixPath";
    // A row without its own legacy outcome holds LUnixPath to the same expectation as
    // CoreUnixPath.
    EXPECT_EQ(RunOperation<LUnixPath>(c.op, c.path, c.argument), c.legacy.value_or(c.expected)) << "LUnixPath";
  }
}

TEST(UnixPath, ReportsNameEachValuesOwnSourceAndTexts) {
  struct Case {
    std::function<void()> body;
    std::string line;
  };
  // The expected texts stop at the colon after the file name, so edits that move code within those
  // sources do not break them. Each class must name itself both in the condition and in the source
  // path.
  const Case cases[] = {
      {[] { CoreUnixPath::IsQualified(nullptr); },
       "VERIFY FAILED:  code : CoreUnixPath_NotNull in sdk/CoreX/CoreUnixPath.cpp:"},
      {[] { LUnixPath::IsPartiallyQualified(nullptr); },
       "VERIFY FAILED:  code : LUnixPath_NotNull in sdk/CoreX/LUnixPath.cpp:"},
      {[] { std::string p = "a/b"; CoreUnixPath::ReplacePathExtension(p, nullptr); },
       "VERIFY FAILED:  code : fOk = CoreUnixPath::AddPathExtension(path,in_extension) in sdk/CoreX/CoreUnixPath.cpp:"},
      {[] { std::string p = "a/b"; LUnixPath::ReplacePathExtension(p, nullptr); },
       "VERIFY FAILED:  code : fOk = LUnixPath::AddPathExtension(path,in_extension) in sdk/CoreX/LUnixPath.cpp:"},
  };
  for (const auto& c : cases) {
    const auto lines = Reports(c.body);
    // Exactly one line is allowed: replacing with a null extension fails in the nested
    // AddPathExtension step, yet it must be reported once. The assertion also protects the use of
    // lines[0] below.
    ASSERT_EQ(lines.size(), 1u) << c.line;
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
  }
  // The function named is the operation called.
  const auto lines = Reports([] { LUnixPath::IsFullyQualified(nullptr); });
  ASSERT_EQ(lines.size(), 1u);
  // A report closes with the function name in brackets and a newline, so the end of the line is
  // compared.
  EXPECT_TRUE(lines[0].ends_with(" (IsFullyQualified)\n")) << lines[0];
}

TEST(UnixPath, PairWalkFolderByFolder) {
  struct Case {
    const char* path;
    std::vector<std::string> pairs;
  };
  // The first pair splits after the first slash, and each next pair moves one folder from name to
  // base. "/a/b/c" goes "/" + "a/b/c", "/a/" + "b/c", "/a/b/" + "c". A trailing slash adds a last
  // pair with an empty name, and a bare name gets "./" as its base, unlike
  // GetPathBasePartAndNamePart, which puts it in the base.
  const Case cases[] = {
      {"/a/b/c", {"/|a/b/c", "/a/|b/c", "/a/b/|c"}},
      {"a/b", {"a/|b"}},
      {"name", {"./|name"}},
      {"/a/b/", {"/|a/b/", "/a/|b/", "/a/b/|"}},
  };
  for (const auto& c : cases) {
    for (int legacy = 0; legacy < 2; ++legacy) {
      SCOPED_TRACE(std::string(c.path) + (legacy ? " LUnixPath" : " CoreUnixPath"));
      std::vector<std::string> pairs;
      const auto reports = Reports([&] {
        // Generic because the two classes are separate types. Base and name carry the position
        // from one call to the next, so they must not be changed between calls.
        auto walk = [&](const auto& path) {
          std::string base, name;
          bool more = path.GetFirstPair(base, name);
          // Ends a walk that never finishes after ten pairs, so it fails the comparison below
          // instead of hanging the test.
          for (int guard = 0; more && guard < 10; ++guard) {
            pairs.push_back(base + "|" + name);
            more = path.GetNextPair(base, name);
          }
        };
        legacy ? walk(LUnixPath(c.path)) : walk(CoreUnixPath(c.path));
      });
      EXPECT_EQ(pairs, c.pairs);
      EXPECT_TRUE(reports.empty());
    }
  }
  std::string base, name;
  EXPECT_EQ(Conditions(Reports([&] { EXPECT_FALSE(CoreUnixPath().GetFirstPair(base, name)); })),
            std::vector<std::string>{"!IsEmpty()"});
  // GetNextPair continues from the base of an earlier pair. An empty one means no walk was
  // started, and that is what has to be reported here.
  base.clear();
  EXPECT_EQ(Conditions(Reports([&] { EXPECT_FALSE(CoreUnixPath("/a/b").GetNextPair(base, name)); })),
            std::vector<std::string>{"!IsEmpty() && (base_length>0)"});
}

TEST(CoreUnixPath, MadeFromStringsAndURLs) {
  // The two escaped bytes are an accented letter in UTF-8, which must survive the trip through
  // CFString and CFURL. The space after them also ends the hex escape.
  CFStringRef text = CFStringCreateWithCString(nullptr, "/tmp/caf\xC3\xA9 folder/x.mov", kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
  CFStringRef empty = CFSTR("");
  // Typed null variables select the CFString and CFURL constructors; a bare nullptr would not say
  // which overload is meant.
  CFStringRef nullString = nullptr;
  CFURLRef nullURL = nullptr;
  CFURLRef web = CFURLCreateWithString(nullptr, CFSTR("http://example.org/x"), nullptr);
  struct Case {
    const char* name;
    // A function rather than a ready value, so that construction happens inside the capture.
    std::function<CoreUnixPath()> make;
    std::string path;
    std::vector<std::string> reports;
  };
  // A null C string quietly makes an empty path, while a null CFString or CFURL makes an empty
  // path and a report. A web address has no file path to take, so it ends the same way.
  const Case cases[] = {
      {"C text", [] { return CoreUnixPath("/a/b"); }, "/a/b", {}},
      {"null C text", [] { return CoreUnixPath(static_cast<const char*>(nullptr)); }, "", {}},
      {"CFString", [&] { return CoreUnixPath(text); }, "/tmp/caf\xC3\xA9 folder/x.mov", {}},
      {"CFURL", [&] { return CoreUnixPath(url); }, "/tmp/caf\xC3\xA9 folder/x.mov", {}},
      {"null CFString", [&] { return CoreUnixPath(nullString); }, "", {"unix_file_path"}},
      {"empty CFString", [&] { return CoreUnixPath(empty); }, "", {"fOk = TCFString(unix_file_path).GetValue(mPath)"}},
      {"null CFURL", [&] { return CoreUnixPath(nullURL); }, "", {"unix_file_url"}},
      {"web URL", [&] { return CoreUnixPath(web); }, "", {"posix_file_path"}},
  };
  for (const auto& c : cases) {
    // Holds the path made inside the lambda so that it can be checked after the capture has ended.
    std::optional<CoreUnixPath> made;
    const auto reports = Conditions(Reports([&] { made = c.make(); }));
    EXPECT_EQ(std::string(*made), c.path) << c.name;
    EXPECT_EQ(reports, c.reports) << c.name;
  }
  // These three came from Create functions and are owned here; `empty` is a constant string and is
  // not released.
  CFRelease(web);
  CFRelease(url);
  CFRelease(text);

  CoreUnixPath parent;
  EXPECT_TRUE(CoreUnixPath("/a/b/c.txt").GetParent(parent));
  EXPECT_STREQ(parent, "/a/b/");
  // The static GetPathParent stays silent for "/a", as the table above shows, but the member
  // function reports the failure.
  EXPECT_EQ(Conditions(Reports([&] { EXPECT_FALSE(CoreUnixPath("/a").GetParent(parent)); })),
            std::vector<std::string>{"GetParent(parent_path)"});
}

TEST(CoreUnixPath, TakesTheTextOfAFileReferencePair) {
  TemporaryFolder tmp;
  const fs::path file = fs::canonical(tmp.path()) / "clip.mov";  // references hold canonical paths
  // The file must exist first, because an FSRef can be made just for something that is there.
  std::fclose(std::fopen(file.c_str(), "w"));
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);

  // Four pairs: one from a reference, one from a path, one from a path where nothing exists and
  // one default-made. The third comes out empty, so it serves as the empty pair in the assignment
  // case.
  const CoreRefPath fromRef(ref), fromPath(file.c_str()), missing((tmp.path() / "none").c_str()), none;
  EXPECT_STREQ(fromRef.GetUnixPath(), file.c_str());
  EXPECT_STREQ(fromPath.GetUnixPath(), file.c_str());
  EXPECT_TRUE(missing.IsEmpty());

  // Made from a pair, or assigned one; an empty pair is reported by the operation that took it.
  struct Case {
    const char* name;
    // A reference to one of the pairs above, which must outlive the table.
    const CoreRefPath& pair;
    bool assign;
    std::string path;
    std::string reportEnd;  // "" for no report
  };
  const Case cases[] = {
      {"made from a reference", fromRef, false, file.string(), ""},
      {"assigned a path", fromPath, true, file.string(), ""},
      {"made from an empty pair", none, false, "", " (CoreUnixPath)\n"},
      {"assigned an empty pair", missing, true, "", " (operator=)\n"},
  };
  for (const auto& c : cases) {
    std::optional<CoreUnixPath> made;
    const auto reports = Reports([&] {
      if (c.assign) {
        // Starts with other text, so the empty-pair case proves that assignment clears the old
        // path and does not leave "/previous" behind.
        made.emplace("/previous");
        *made = c.pair;
      } else {
        made.emplace(c.pair);
      }
    });
    EXPECT_EQ(std::string(*made), c.path) << c.name;
    if (c.reportEnd.empty()) {
      EXPECT_TRUE(reports.empty()) << c.name;
    } else {
      // Construction and assignment report the same condition, so the function name at the end of
      // the line is what tells them apart.
      ASSERT_EQ(Conditions(reports), std::vector<std::string>{"Construct(copyOf.GetUnixPath())"}) << c.name;
      EXPECT_TRUE(reports[0].ends_with(c.reportEnd)) << c.name << ": " << reports[0];
    }
  }
}

TEST(CoreUnixPath, FilesLinksAndFolders) {
  TemporaryFolder tmp;
  const fs::path file = tmp.path() / "file", folder = tmp.path() / "folder", link = tmp.path() / "link";
  // `link` is just a name at this point; the symbolic link is made further down by the function
  // under test.
  std::ofstream(file) << "x";
  fs::create_directory(folder);
  fs::create_symlink(tmp.path() / "gone", tmp.path() / "dangling");

  struct Existence {
    fs::path path;
    bool exists, read, readWrite, write;
  };
  // A folder passes the same four tests as a file. The dangling link points at "gone", which is
  // never created, so it counts as missing.
  const Existence existence[] = {
      {file, true, true, true, true},
      {folder, true, true, true, true},
      {tmp.path() / "missing", false, false, false, false},
      {tmp.path() / "dangling", false, false, false, false},  // the tests follow links
  };
  for (const auto& e : existence) {
    EXPECT_EQ(CoreUnixPath::FileExists(e.path.c_str()), e.exists) << e.path;
    EXPECT_EQ(CoreUnixPath::FileExistsRead(e.path.c_str()), e.read) << e.path;
    EXPECT_EQ(CoreUnixPath::FileExistsReadWrite(e.path.c_str()), e.readWrite) << e.path;
    EXPECT_EQ(CoreUnixPath::FileExistsWrite(e.path.c_str()), e.write) << e.path;
  }

  // A link to a folder, trailing slashes dropped; a second link onto it fails with one report.
  std::vector<std::string> reports = Conditions(Reports([&] {
    EXPECT_TRUE(CoreUnixPath::MakeSymbolicLinkFromTo((folder.string() + "/").c_str(), (link.string() + "/").c_str()));
    EXPECT_FALSE(CoreUnixPath::MakeSymbolicLinkFromTo(file.c_str(), link.c_str()));
    // A missing target is refused without a report, which is why three calls leave a single line
    // below.
    EXPECT_FALSE(CoreUnixPath::MakeSymbolicLinkFromTo((tmp.path() / "missing").c_str(), (tmp.path() / "x").c_str()));
  }));
  EXPECT_EQ(reports, std::vector<std::string>{"fOk = (0==posix_result)"});
  // Shows both that the slashes were dropped before linking and that the refused second link did
  // not replace the first.
  EXPECT_EQ(fs::read_symlink(link), folder);

  // Deleting the link removes the link, not the folder it points to.
  reports = Conditions(Reports([&] {
    EXPECT_TRUE(CoreUnixPath::FileDelete(link.c_str()));
    EXPECT_FALSE(CoreUnixPath::FileDelete(link.c_str()));
    std::ofstream(folder / "inside") << "x";
    // rmdir removes empty folders only, so the file inside makes this call fail; once it is
    // removed the same call succeeds.
    EXPECT_FALSE(CoreUnixPath::FolderDelete(folder.c_str()));
    fs::remove(folder / "inside");
    EXPECT_TRUE(CoreUnixPath::FolderDelete(folder.c_str()));
  }));
  // One report for the second delete of the link and one for the folder that was not empty, in
  // call order.
  EXPECT_EQ(reports, (std::vector<std::string>{"fOk = (0==unlink(in_path))", "fOk = (0==rmdir(in_path))"}));
  // symlink_status looks at the link itself. The folder is gone by now, so a plain exists() would
  // follow a leftover link to nothing and answer false even if the link had not been deleted.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_FALSE(fs::exists(folder));
}

TEST(CoreUnixPath, WorkingFolder) {
  TemporaryFolder tmp;
  // The working folder belongs to the whole process, so it is remembered here and put back at the
  // end for the tests that follow.
  CoreUnixPath saved;
  ASSERT_TRUE(saved.getcwd());
  const CoreUnixPath there(tmp.path().c_str());
  EXPECT_TRUE(there.chdir());
  CoreUnixPath now;
  EXPECT_TRUE(now.getcwd());
  // The system answers with links resolved, so this holds as long as the temporary folder's own
  // path contains none.
  EXPECT_EQ(std::string(now), tmp.path().string());
  const auto reports = Conditions(Reports([&] {
    EXPECT_FALSE(CoreUnixPath().chdir());
    EXPECT_FALSE(CoreUnixPath((tmp.path() / "missing").c_str()).chdir());
  }));
  // An empty path is refused by its own check before the system is asked; a missing folder gets as
  // far as the system call. Each gives one report.
  EXPECT_EQ(reports, (std::vector<std::string>{"!IsEmpty()", "fOk = (0==::chdir(mPath.c_str()))"}));
  // Has to come before `tmp` is destroyed, or the process would be left standing in a removed
  // folder.
  EXPECT_TRUE(saved.chdir());
}

// Root passes every access test, so the permission cases run in a child that has become an
// ordinary user; as an ordinary user the test runs them directly.
TEST(CoreUnixPath, AccessTestsFollowThePermissions) {
  TemporaryFolder tmp;
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();  // nobody when root
  const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
  // The child's user needs search permission on the folder to reach the files in it; without that
  // even the existence test would answer 0.
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  struct Case {
    const char* name;
    mode_t mode;
    const char* expected;  // exists, read, read-write, write
  };
  // A file that can be written but not read is expected to fail the write test as well, so the
  // last two digits agree in every row.
  const Case cases[] = {
      {"write-only", 0200, "1000"},
      {"read-only", 0400, "1100"},
      {"read-write", 0600, "1111"},
      {"none", 0000, "1000"},
  };
  for (const auto& c : cases) {
    const fs::path path = tmp.path() / c.name;
    // The content is written before the mode is set, because an ordinary user could not open a
    // read-only file for writing afterwards.
    std::ofstream(path) << "x";
    // Gives the file to the user the child will run as, so that the owner bits of the mode are the
    // ones that decide.
    ASSERT_EQ(::chown(path.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  }
  const auto child = RunInChild([&] {
    // The order matters: setuid comes last because it gives up the privilege that setgroups and
    // setgid need. Exit code 3 tells the parent that the switch failed.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)) ::_exit(3);
    for (const auto& c : cases) {
      const std::string path = (tmp.path() / c.name).string();
      // A failed expectation in the child would not reach the parent's results, so the answers are
      // printed as digits and compared there, for example "read-only=1100".
      std::printf("%s=%d%d%d%d\n", c.name, CoreUnixPath::FileExists(path.c_str()),
                  CoreUnixPath::FileExistsRead(path.c_str()), CoreUnixPath::FileExistsReadWrite(path.c_str()),
                  CoreUnixPath::FileExistsWrite(path.c_str()));
    }
  });
  // Checked first, since output from a child that could not switch users would say nothing about
  // permissions.
  ASSERT_EQ(child.exitCode, 0) << "could not become an ordinary user";
  std::string expected;
  for (const auto& c : cases) expected += std::string(c.name) + "=" + c.expected + "\n";
  EXPECT_EQ(child.out, expected);
}

}  // namespace
