// Writes the seed inputs of the resource map or the alias record fuzz target into a folder.
#include <CarbonCore/AliasRecord.h>
#include <CarbonCore/ResourceMap.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The temporary stream is closed at the end of the statement, which completes the file. An
// existing file is overwritten, but the folder must already exist.
void Save(const std::string& path, const std::vector<UInt8>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong number of arguments leaves the kind empty, so it ends in the same usage message as an
  // unknown kind.
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "resource-map" && kind != "alias-record") {
    std::fprintf(stderr, "usage: %s resource-map|alias-record FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[2];
  std::vector<UInt8> bytes;
  if (kind == "resource-map") {
    resource_map::Fork fork;
    resource_map::Write(fork, bytes);
    Save(folder + "/empty", bytes);
    // The two 'alis' resources stand on either side of a 'STR ' one, so the seed needs grouping by
    // type. Together they cover a name, a negative id, attributes and empty data.
    fork.resources.push_back({'alis', 128, true, "target", 0, {1, 2, 3, 4}});
    fork.resources.push_back({'STR ', -1, false, "", 0x20, {5, 'h', 'e', 'l', 'l', 'o'}});
    fork.resources.push_back({'alis', 129, false, "", 0, {}});
    resource_map::Write(fork, bytes);
    Save(folder + "/three", bytes);
    return 0;
  }
  alias_record::Record record;
  record.steps = {{"tmp", 12}, {"folder", 34}, {"file.txt", 56}};
  alias_record::Write(record, bytes);
  Save(folder + "/absolute", bytes);
  // The steps from above stay in the record, so this seed holds both kinds of path.
  record.relativePath = "../folder/file.txt";
  record.isFolder = true;
  alias_record::Write(record, bytes);
  Save(folder + "/relative", bytes);
  // A fresh record drops the steps, the relative path and the folder flag.
  record = alias_record::Record();
  alias_record::Write(record, bytes);
  Save(folder + "/root", bytes);
  return 0;
}
