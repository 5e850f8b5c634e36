// Reads a minix filesystem image (versions 1 and 2, 1 KiB blocks) without
// mounting it: this workstation's kernel has no minix driver, and the
// full-system test has to look into the flash partitions the emulated
// appliance wrote.
//
//   minix_read IMAGE state       "clean" when the filesystem was unmounted
//                                cleanly, else "not clean (state N)"; exit 1
//   minix_read IMAGE ls          the names in the root directory, one a line
//                                ("." and ".." left out), in directory order
//   minix_read IMAGE cat NAME    the contents of root directory entry NAME
//
// Exit status 0 on success, 1 for a missing entry or an unclean filesystem,
// 2 for a usage error or an image this reader does not understand.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 1024;
constexpr std::uint32_t kRootInode = 1;
constexpr std::uint16_t kValidFs =
    0x0001;  // superblock state: unmounted cleanly
constexpr std::size_t kMaxImageSize = 64u << 20;

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "minix_read: %s\n", message.c_str());
  std::exit(2);
}

struct Image {
  std::vector<unsigned char> bytes;

  std::uint32_t Get(std::size_t offset, std::size_t width) const {
    if (offset > bytes.size() || bytes.size() - offset < width)
      Die("read past the end of the image at offset " + std::to_string(offset));
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
      value = (value << 8) | bytes[offset + i];
    return value;
  }
  std::uint32_t U16(std::size_t offset) const { return Get(offset, 2); }
  std::uint32_t U32(std::size_t offset) const { return Get(offset, 4); }
};

// What the superblock (block 1) says; version 1 and 2 share its layout,
// version 2 adds a 32-bit zone count.
struct Layout {
  int version = 0;
  std::size_t name_length = 0;  // 14 or 30
  std::size_t inode_size = 0;   // 32 (v1) or 64 (v2)
  std::size_t zone_width = 0;   // bytes per zone number: 2 (v1) or 4 (v2)
  std::size_t inode_table = 0;  // byte offset of inode 1
  std::uint32_t inode_count = 0;
  std::uint16_t state = 0;
};

Layout Read_Superblock(const Image& image) {
  const std::size_t sb = kBlockSize;
  Layout layout;
  switch (image.U16(sb + 16)) {
    case 0x137F: layout = {1, 14, 32, 2}; break;
    case 0x138F: layout = {1, 30, 32, 2}; break;
    case 0x2468: layout = {2, 14, 64, 4}; break;
    case 0x2478: layout = {2, 30, 64, 4}; break;
    default: Die("no minix version 1 or 2 superblock");
  }
  layout.inode_count = image.U16(sb + 0);
  const std::uint32_t imap_blocks = image.U16(sb + 4);
  const std::uint32_t zmap_blocks = image.U16(sb + 6);
  if (image.U16(sb + 10) != 0)
    Die("zones larger than one block are not supported");
  layout.state = static_cast<std::uint16_t>(image.U16(sb + 18));
  layout.inode_table =
      (2 + std::size_t{imap_blocks} + zmap_blocks) * kBlockSize;
  return layout;
}

struct Inode {
  std::uint32_t mode = 0;
  std::uint32_t size = 0;
  std::uint32_t zones[10] = {};
};

Inode Read_Inode(const Image& image, const Layout& layout,
                 std::uint32_t number) {
  if (number < 1 || number > layout.inode_count)
    Die("inode number out of range: " + std::to_string(number));
  const std::size_t at = layout.inode_table + (number - 1) * layout.inode_size;
  Inode inode;
  inode.mode = image.U16(at);
  if (layout.version == 1) {
    inode.size = image.U32(at + 4);
    for (int i = 0; i < 9; ++i) inode.zones[i] = image.U16(at + 14 + 2 * i);
  } else {
    inode.size = image.U32(at + 8);
    for (int i = 0; i < 10; ++i) inode.zones[i] = image.U32(at + 24 + 4 * i);
  }
  return inode;
}

// Zone number `index` inside indirect block `block` (0: a hole).
std::uint32_t Indirect(const Image& image, const Layout& layout,
                       std::uint32_t block, std::size_t index) {
  if (block == 0) return 0;
  return image.Get(block * kBlockSize + index * layout.zone_width,
                   layout.zone_width);
}

// The data block holding byte `block_index * kBlockSize` of the file.
std::uint32_t Data_Block(const Image& image, const Layout& layout,
                         const Inode& inode, std::size_t block_index) {
  const std::size_t per_block = kBlockSize / layout.zone_width;
  if (block_index < 7) return inode.zones[block_index];
  block_index -= 7;
  if (block_index < per_block)
    return Indirect(image, layout, inode.zones[7], block_index);
  block_index -= per_block;
  if (block_index < per_block * per_block)
    return Indirect(
        image, layout,
        Indirect(image, layout, inode.zones[8], block_index / per_block),
        block_index % per_block);
  Die("file too large for this reader");
}

std::string Read_File(const Image& image, const Layout& layout,
                      const Inode& inode) {
  // The flash partitions hold small files, never sparse ones: a size beyond
  // the image's own means a damaged inode.
  if (inode.size > image.bytes.size()) Die("file larger than the image");
  std::string data;
  for (std::size_t done = 0; done < inode.size; done += kBlockSize) {
    const std::size_t length =
        std::min<std::size_t>(kBlockSize, inode.size - done);
    const std::uint32_t block =
        Data_Block(image, layout, inode, done / kBlockSize);
    if (block == 0) {
      data.append(length, '\0');  // a hole
      continue;
    }
    const std::size_t at = std::size_t{block} * kBlockSize;
    if (at > image.bytes.size() || image.bytes.size() - at < length)
      Die("data block out of the image: " + std::to_string(block));
    data.append(reinterpret_cast<const char*>(&image.bytes[at]), length);
  }
  return data;
}

struct Entry {
  std::uint32_t inode;
  std::string name;
};

std::vector<Entry> Root_Directory(const Image& image, const Layout& layout) {
  const std::string data =
      Read_File(image, layout, Read_Inode(image, layout, kRootInode));
  const std::size_t entry_size = 2 + layout.name_length;
  std::vector<Entry> entries;
  for (std::size_t at = 0; at + entry_size <= data.size(); at += entry_size) {
    const std::uint32_t inode = static_cast<unsigned char>(data[at]) |
                                static_cast<unsigned char>(data[at + 1]) << 8;
    if (inode == 0) continue;
    std::string name = data.substr(at + 2, layout.name_length);
    name.resize(std::strlen(name.c_str()));
    entries.push_back({inode, name});
  }
  return entries;
}

Image Load(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) Die(std::string("cannot open ") + path);
  Image image;
  unsigned char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    image.bytes.insert(image.bytes.end(), chunk, chunk + got);
    if (image.bytes.size() > kMaxImageSize) Die("image too large");
  }
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) Die(std::string("cannot read ") + path);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Die("usage: minix_read IMAGE state|ls|cat NAME");
  const Image image = Load(argv[1]);
  const Layout layout = Read_Superblock(image);
  const std::string command = argv[2];

  if (command == "state" && argc == 3) {
    if (layout.state == kValidFs) {
      std::printf("clean\n");
      return 0;
    }
    std::printf("not clean (state %u)\n", static_cast<unsigned>(layout.state));
    return 1;
  }
  if (command == "ls" && argc == 3) {
    for (const Entry& entry : Root_Directory(image, layout))
      if (entry.name != "." && entry.name != "..")
        std::printf("%s\n", entry.name.c_str());
    return 0;
  }
  if (command == "cat" && argc == 4) {
    for (const Entry& entry : Root_Directory(image, layout)) {
      if (entry.name != argv[3]) continue;
      const Inode inode = Read_Inode(image, layout, entry.inode);
      if ((inode.mode & 0170000) != 0100000)
        Die(std::string(argv[3]) + " is not a regular file");
      const std::string data = Read_File(image, layout, inode);
      std::fwrite(data.data(), 1, data.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 2;
    }
    std::fprintf(stderr, "minix_read: %s: no such file in the root directory\n",
                 argv[3]);
    return 1;
  }
  Die("usage: minix_read IMAGE state|ls|cat NAME");
}
