#include "mgmt/tests/elf_exports.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace orva::mgmt::testing {
namespace {

// A struct at offset in the file image; null when it does not fit.
template <typename T>
const T* At(const std::vector<char>& image, std::uint64_t offset) {
    if (offset > image.size() || image.size() - offset < sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(image.data() + offset);
}

}  // namespace

std::set<std::string> ExportedSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::set<std::string> names;
    const auto* header = At<Elf64_Ehdr>(image, 0);
    if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64) {
        return names;
    }
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        const auto* section = At<Elf64_Shdr>(image, header->e_shoff + i * sizeof(Elf64_Shdr));
        if (section == nullptr || section->sh_type != SHT_DYNSYM) continue;
        const auto* strings =
            At<Elf64_Shdr>(image, header->e_shoff + section->sh_link * sizeof(Elf64_Shdr));
        if (strings == nullptr) return names;
        const std::uint64_t count = section->sh_size / sizeof(Elf64_Sym);
        for (std::uint64_t s = 0; s < count; ++s) {
            const auto* sym = At<Elf64_Sym>(image, section->sh_offset + s * sizeof(Elf64_Sym));
            if (sym == nullptr) break;
            const unsigned visibility = ELF64_ST_VISIBILITY(sym->st_other);
            if (sym->st_shndx == SHN_UNDEF || ELF64_ST_BIND(sym->st_info) == STB_LOCAL ||
                visibility == STV_HIDDEN || visibility == STV_INTERNAL || sym->st_name == 0 ||
                sym->st_name >= strings->sh_size) {
                continue;
            }
            const char* name = image.data() + strings->sh_offset + sym->st_name;
            const std::size_t room = strings->sh_size - sym->st_name;
            names.emplace(name, strnlen(name, room));
        }
    }
    return names;
}

}  // namespace orva::mgmt::testing
