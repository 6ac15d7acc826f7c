/*
 * Pulls a product version out of an ELF file on disk without loading or running it.
 * ReadProductVersion checks the identification bytes, picks the 32-bit or 64-bit header layout and
 * hands over to ReadVersionRecord, which goes from the file header to the section headers, then to
 * their name table, then to the matching section. Each step reads a range of the file by offset
 * and gives up with false when it can't, so the caller's parts change only after the whole chain
 * has succeeded.
 */
#include "platform/file_version.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <string_view>

#include "platform/file_io.h"
#include "platform/posix/version_record.h"

namespace grevik {
namespace {

// Sanity limits for a damaged or foreign file.
constexpr uint64_t kMaxSections = 1 << 16;
constexpr uint64_t kMaxNameTable = 1 << 20;

template <typename T>
bool ReadStruct(const std::string& path, uint64_t offset, T* out) {
  std::string bytes;
  // Demanding the exact size turns a range cut short by the end of the file into a failure.
  if (!ReadFileRange(path, offset, sizeof(T), &bytes) || bytes.size() != sizeof(T)) return false;
  std::memcpy(out, bytes.data(), sizeof(T));
  return true;
}

// Finds the version section through the section headers and their name table.
template <typename Ehdr, typename Shdr>
bool ReadVersionRecord(const std::string& path, VersionRecord* record) {
  Ehdr header;
  // The table is indexed below in steps of sizeof(Shdr), so the file's own entry size must agree.
  if (!ReadStruct(path, 0, &header) || header.e_shentsize != sizeof(Shdr)) return false;
  uint64_t count = header.e_shnum;
  uint64_t names_index = header.e_shstrndx;
  if (count == 0 || names_index == SHN_XINDEX) {
    // Large section counts live in the first section header.
    Shdr first;
    if (header.e_shoff == 0 || !ReadStruct(path, header.e_shoff, &first)) return false;
    if (count == 0) count = first.sh_size;
    if (names_index == SHN_XINDEX) names_index = first.sh_link;
  }
  // The second test also rejects a count of 0. The cap keeps the table read below small: 65536
  // entries of 64 bytes are 4 MiB.
  if (count > kMaxSections || names_index >= count) return false;
  std::string table;
  if (!ReadFileRange(path, header.e_shoff, count * sizeof(Shdr), &table) ||
      table.size() != count * sizeof(Shdr)) {
    return false;
  }
  auto section = [&table](uint64_t i) {
    Shdr s;
    std::memcpy(&s, table.data() + i * sizeof(Shdr), sizeof(Shdr));
    return s;
  };
  Shdr names_header = section(names_index);
  if (names_header.sh_size > kMaxNameTable) return false;
  std::string names;
  if (!ReadFileRange(path, names_header.sh_offset, names_header.sh_size, &names)) return false;
  // sizeof counts the terminating zero, so 16 characters are compared and a longer name such as
  // ".grevik_version2" does not match.
  const std::string_view wanted(GREVIK_VERSION_SECTION, sizeof(GREVIK_VERSION_SECTION));
  for (uint64_t i = 0; i < count; ++i) {
    Shdr s = section(i);
    // substr throws when its start lies beyond the end, so the name offset is checked first. A
    // NOBITS section has no bytes in the file to read.
    if (s.sh_name >= names.size() || s.sh_type == SHT_NOBITS) continue;
    if (std::string_view(names).substr(s.sh_name, wanted.size()) != wanted) continue;
    return s.sh_size >= sizeof(VersionRecord) && ReadStruct(path, s.sh_offset, record);
  }
  return false;
}

}  // namespace

bool ReadProductVersion(const std::string& path, VersionParts* parts) {
  unsigned char ident[EI_NIDENT];
  if (!ReadStruct(path, 0, &ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
  // The record is read in this machine's byte order.
  const bool little = std::endian::native == std::endian::little;
  if (ident[EI_DATA] != (little ? ELFDATA2LSB : ELFDATA2MSB)) return false;
  VersionRecord record;
  bool found =
      ident[EI_CLASS] == ELFCLASS64   ? ReadVersionRecord<Elf64_Ehdr, Elf64_Shdr>(path, &record)
      : ident[EI_CLASS] == ELFCLASS32 ? ReadVersionRecord<Elf32_Ehdr, Elf32_Shdr>(path, &record)
                                      : false;
  if (!found || std::memcmp(record.magic, "GRVKVER1", sizeof record.magic) != 0) return false;
  std::memcpy(parts->data(), record.product_version, sizeof record.product_version);
  return true;
}

}  // namespace grevik
