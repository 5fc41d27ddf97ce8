/*
 * Finds the loaded shared object whose canonical path matches through dl_iterate_phdr, then reads
 * that file's ELF section table to find its allocated, writable .data and .bss and copies their
 * live bytes. restore() writes those copies back over the same memory, and bytes() totals their
 * sizes. Each address is the module's load base plus the section's sh_addr, so a snapshot holds
 * only while the module stays loaded at that base.
 */
#include "module_snapshot.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gaugecheck {

namespace {

struct Search {
  std::filesystem::path wanted;
  ElfW(Addr) base = 0;
  bool found = false;
};

// Returning 1 stops dl_iterate_phdr at the first match. Entries with an empty name, such as the
// main program, and paths that fail to canonicalize are skipped.
int visit(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
  std::error_code error;
  const auto path = std::filesystem::weakly_canonical(info->dlpi_name, error);
  if (!error && path == search->wanted) {
    search->base = info->dlpi_addr;
    search->found = true;
    return 1;
  }
  return 0;
}

// The sanitizers keep redzones between a module's globals; the copy must not
// be checked against them, and a plain loop keeps the compiler from turning
// it into a (checked) memcpy call.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
void copy_bytes(volatile std::uint8_t* to, const volatile std::uint8_t* from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
}

template <typename T>
T read_at(const std::vector<char>& file, std::size_t offset) {
  // Testing offset > size first keeps size - offset from wrapping. For a 100-byte file, offset 96
  // and an 8-byte T leave 4 < 8, so it throws.
  if (offset > file.size() || file.size() - offset < sizeof(T)) throw std::runtime_error("truncated ELF file");
  T value;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

}  // namespace

ModuleSnapshot::ModuleSnapshot(const std::string& path) {
  Search search;
  search.wanted = std::filesystem::weakly_canonical(path);
  dl_iterate_phdr(visit, &search);
  if (!search.found) throw std::runtime_error("module '" + path + "' is not loaded");

  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto header = read_at<ElfW(Ehdr)>(file, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) throw std::runtime_error("'" + path + "' is no ELF file");
  // This is the header of the section-name string table, at index e_shstrndx; each section's
  // sh_name is an offset into it.
  const auto names = read_at<ElfW(Shdr)>(file, header.e_shoff + std::size_t{header.e_shstrndx} * sizeof(ElfW(Shdr)));
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const auto section = read_at<ElfW(Shdr)>(file, header.e_shoff + i * sizeof(ElfW(Shdr)));
    // Both flags must be set. Read-only and non-allocated sections and empty ones are passed over.
    if ((section.sh_flags & (SHF_ALLOC | SHF_WRITE)) != (SHF_ALLOC | SHF_WRITE) || section.sh_size == 0) continue;
    const std::size_t name_at = names.sh_offset + section.sh_name;
    if (name_at >= file.size()) throw std::runtime_error("truncated ELF file");
    // strnlen stops at the end of the file, so a name with no terminating zero cannot read past
    // the buffer.
    const std::string name(file.data() + name_at, strnlen(file.data() + name_at, file.size() - name_at));
    // Only the module's own variables: not the dynamic linker's tables, nor
    // the coverage counters a fuzzing build keeps in sections of their own.
    if (name != ".data" && name != ".bss") continue;
    Range range;
    range.address = reinterpret_cast<std::uint8_t*>(search.base + section.sh_addr);
    range.saved.resize(section.sh_size);
    copy_bytes(range.saved.data(), range.address, range.saved.size());
    ranges_.push_back(std::move(range));
  }
  if (ranges_.empty()) throw std::runtime_error("module '" + path + "' has no .data or .bss");
}

void ModuleSnapshot::restore() const {
  for (const Range& range : ranges_) copy_bytes(range.address, range.saved.data(), range.saved.size());
}

std::size_t ModuleSnapshot::bytes() const {
  std::size_t total = 0;
  for (const Range& range : ranges_) total += range.saved.size();
  return total;
}

}  // namespace gaugecheck
