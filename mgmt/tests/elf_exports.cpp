/*
 * Loads a whole ELF file into memory and collects names from its dynamic symbol and dynamic
 * sections. ForEachEntry finds the sections of a given type and hands each entry, with the string
 * table linked to it, to a callback, which picks entries and turns name offsets into text. Names
 * are copied into sets before the image goes away, so results are sorted and free of duplicates. A
 * file that cannot be read or is not 64-bit ELF yields an empty set.
 */
#include "mgmt/tests/elf_exports.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace orva::mgmt::testing {
namespace {

// A struct at offset in the file image; null when it does not fit.
template <typename T>
const T* At(const std::vector<char>& image, std::uint64_t offset) {
    // Subtracting rather than adding keeps a huge offset from wrapping round. In a 100-byte image
    // a 64-byte struct fits up to offset 36. The result points into the image and is valid only as
    // long as the image is.
    if (offset > image.size() || image.size() - offset < sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(image.data() + offset);
}

std::vector<char> ReadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

const Elf64_Ehdr* Header(const std::vector<char>& image) {
    const auto* header = At<Elf64_Ehdr>(image, 0);
    if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64) {
        return nullptr;
    }
    return header;
}

const Elf64_Shdr* Section(const std::vector<char>& image, const Elf64_Ehdr& header, unsigned i) {
    return At<Elf64_Shdr>(image, header.e_shoff + i * sizeof(Elf64_Shdr));
}

// The text at offset of a string table; empty when it lies outside.
std::string Text(const std::vector<char>& image, const Elf64_Shdr& strings, std::uint64_t offset) {
    // Offset 0 is the empty name in an ELF string table, so unnamed symbols come back empty and
    // the callers drop them.
    if (offset == 0 || offset >= strings.sh_size || strings.sh_offset > image.size() ||
        image.size() - strings.sh_offset < strings.sh_size) {
        return {};
    }
    const char* text = image.data() + strings.sh_offset + offset;
    // The length is capped at the table's end in case the last string has no terminator.
    return std::string(text, strnlen(text, strings.sh_size - offset));
}

// Calls fn(entry, string table) for every entry of every section of a type
// (its entries of type Entry) in the file at path.
template <typename Entry, typename Fn>
void ForEachEntry(const std::string& path, std::uint32_t type, Fn fn) {
    const std::vector<char> image = ReadImage(path);
    const Elf64_Ehdr* header = Header(image);
    if (header == nullptr) return;
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        const auto* section = Section(image, *header, i);
        if (section == nullptr || section->sh_type != type) continue;
        // For both section types used here, sh_link is the index of the string table that holds
        // the names.
        const auto* strings = Section(image, *header, section->sh_link);
        if (strings == nullptr) return;
        const std::uint64_t count = section->sh_size / sizeof(Entry);
        for (std::uint64_t n = 0; n < count; ++n) {
            const auto* entry = At<Entry>(image, section->sh_offset + n * sizeof(Entry));
            // This ends the current section only; the outer loop goes on to the next one.
            if (entry == nullptr || !fn(image, *entry, *strings)) break;
        }
    }
}

// Names of the dynamic symbols that keep says to keep.
std::set<std::string> DynamicSymbols(const std::string& path,
                                     const std::function<bool(const Elf64_Sym&)>& keep) {
    std::set<std::string> names;
    ForEachEntry<Elf64_Sym>(path, SHT_DYNSYM, [&](const auto& image, const Elf64_Sym& sym,
                                                  const Elf64_Shdr& strings) {
        if (keep(sym)) {
            std::string name = Text(image, strings, sym.st_name);
            if (!name.empty()) names.insert(std::move(name));
        }
        return true;
    });
    return names;
}

}  // namespace

std::set<std::string> ExportedSymbols(const std::string& path) {
    return DynamicSymbols(path, [](const Elf64_Sym& sym) {
        const unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
        // Weak symbols count as exports too, since only local binding is ruled out.
        return sym.st_shndx != SHN_UNDEF && ELF64_ST_BIND(sym.st_info) != STB_LOCAL &&
               visibility != STV_HIDDEN && visibility != STV_INTERNAL;
    });
}

std::set<std::string> UndefinedSymbols(const std::string& path) {
    // The reserved first symbol is undefined as well, but it has no name and so does not enter the
    // set.
    return DynamicSymbols(path, [](const Elf64_Sym& sym) { return sym.st_shndx == SHN_UNDEF; });
}

std::set<std::string> NeededLibraries(const std::string& path) {
    std::set<std::string> names;
    ForEachEntry<Elf64_Dyn>(path, SHT_DYNAMIC, [&](const auto& image, const Elf64_Dyn& entry,
                                                   const Elf64_Shdr& strings) {
        // DT_NULL marks the end of the dynamic array, so entries after it do not count.
        if (entry.d_tag == DT_NULL) return false;
        if (entry.d_tag == DT_NEEDED) {
            std::string name = Text(image, strings, entry.d_un.d_val);
            if (!name.empty()) names.insert(std::move(name));
        }
        return true;
    });
    return names;
}

}  // namespace orva::mgmt::testing
