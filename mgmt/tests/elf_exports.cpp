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

std::set<std::string> ExportedCFunctions(const std::string& path) {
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
            if (sym->st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym->st_info) != STT_FUNC ||
                ELF64_ST_BIND(sym->st_info) != STB_GLOBAL ||
                ELF64_ST_VISIBILITY(sym->st_other) == STV_HIDDEN ||
                sym->st_name >= strings->sh_size) {
                continue;
            }
            const char* name = image.data() + strings->sh_offset + sym->st_name;
            const std::size_t room = strings->sh_size - sym->st_name;
            const std::string text(name, strnlen(name, room));
            if (text.rfind("_Z", 0) != 0) names.insert(text);
        }
    }
    return names;
}

}  // namespace orva::mgmt::testing
