// What each deliverable shows the dynamic linker: exactly its list of entries
// (nothing else exported) and no library beyond the C library and its math
// library. Read from the ELF files themselves: the dynamic symbol table and
// the DT_NEEDED entries of the dynamic section.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Deliverables/ExportLists.h"
#include "testing/Sanitizers.h"

namespace {

// --- expected exports --------------------------------------------------------------

// The lists the version scripts are written from: the 21 update entries'
// table and the standalone entry lists.
std::set<std::string> Names(const char* const* names, size_t count) { return {names, names + count}; }
std::set<std::string> CoreExports() { return Names(Kovrel::Exports::kCore, std::size(Kovrel::Exports::kCore)); }
std::set<std::string> EaseExports() { return Names(Kovrel::Exports::kEase, std::size(Kovrel::Exports::kEase)); }
std::set<std::string> TextExports() { return Names(Kovrel::Exports::kText, std::size(Kovrel::Exports::kText)); }

// --- ELF reading --------------------------------------------------------------------

struct DynamicInfo {
    // A set, so the result depends neither on symbol order nor on a name occurring twice in the
    // table.
    std::set<std::string> exported;  // defined, global or weak, default or protected visibility
    std::vector<std::string> needed;
    // Empty means success. The tests assert on it before they look at the other two fields, which
    // can be empty or partly filled when it is set.
    std::string error;
};

// Copies a T out of the file image, or returns false and leaves out untouched when it would not
// fit. Testing offset against the size first keeps the subtraction from wrapping below zero. The
// memcpy is there because a file offset need not be aligned for T.
template <class T>
bool Read(const std::vector<char>& file, uint64_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

// A bad index or table yields a placeholder instead of an error; as an export or a needed library
// it matches no expected name, so the calling test fails and prints it. strnlen stops at the
// table's end if the last string has no terminator.
std::string StringAt(const std::vector<char>& file, const Elf64_Shdr& strtab, uint64_t index) {
    if (index >= strtab.sh_size || strtab.sh_offset + strtab.sh_size > file.size()) return "<bad string>";
    const char* begin = file.data() + strtab.sh_offset + index;
    return std::string(begin, strnlen(begin, strtab.sh_size - index));
}

// Finds both tables through the section headers, not the program headers, so a library stripped of
// its section headers ends in the error at the bottom.
DynamicInfo ReadDynamicInfo(const std::string& path) {
    DynamicInfo info;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        info.error = "cannot open " + path;
        return info;
    }
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr header{};
    // The Elf64 structs are filled by plain byte copies with no swapping, so any other class or
    // byte order has to be turned away before a further field is used.
    if (!Read(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        info.error = path + " is not a 64-bit little-endian ELF file";
        return info;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        // The stride is the entry size the file declares, while the amount read is the size of the
        // struct.
        if (!Read(file, header.e_shoff + i * header.e_shentsize, sections[i])) {
            info.error = "truncated section headers";
            return info;
        }
    }
    // Without these flags a file lacking the tables would look like one that needs no libraries,
    // and the dependency test would pass on it.
    bool sawDynsym = false;
    bool sawDynamic = false;
    for (const Elf64_Shdr& section : sections) {
        // For both section types used below, sh_link is the index of the string table holding
        // their names. Skipping a bad index leaves the matching flag false, so it still surfaces
        // as an error.
        if (section.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strtab = sections[section.sh_link];
        if (section.sh_type == SHT_DYNSYM) {
            sawDynsym = true;
            // Only whole entries are visited: with 24-byte symbols and a 60-byte section, offsets
            // 0 and 24 are read and 48 is not, since 72 exceeds 60.
            for (uint64_t offset = section.sh_offset; offset + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size;
                 offset += sizeof(Elf64_Sym)) {
                Elf64_Sym symbol{};
                if (!Read(file, offset, symbol)) break;
                const unsigned binding = ELF64_ST_BIND(symbol.st_info);
                const unsigned visibility = ELF64_ST_VISIBILITY(symbol.st_other);
                // Undefined symbols are the library's imports; the reserved null symbol at index 0
                // is dropped here too.
                if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL) continue;
                if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
                info.exported.insert(StringAt(file, strtab, symbol.st_name));
            }
        } else if (section.sh_type == SHT_DYNAMIC) {
            sawDynamic = true;
            for (uint64_t offset = section.sh_offset; offset + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size;
                 offset += sizeof(Elf64_Dyn)) {
                Elf64_Dyn entry{};
                // DT_NULL ends the array, and the section may hold spare entries after it.
                if (!Read(file, offset, entry) || entry.d_tag == DT_NULL) break;
                if (entry.d_tag == DT_NEEDED) info.needed.push_back(StringAt(file, strtab, entry.d_un.d_val));
            }
        }
    }
    if (!sawDynsym || !sawDynamic) info.error = path + " has no dynamic symbol table or dynamic section";
    return info;
}

// rfind with position 0 can match only at the start, so this is a prefix test.
bool IsSanitizerSymbol(const std::string& name) {
    for (const char* prefix : {"__asan", "__odr_asan", "__tsan", "__ubsan", "__sanitizer", "__sancov", "__lsan"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

class DeliverableExports : public ::testing::TestWithParam<const char*> {};

// Any name not matched above falls through to the easing list, so a library added to the
// instantiation below needs its own branch unless it shares those entries.
std::set<std::string> ExpectedExports(const std::string& library) {
    if (library == "libkovrelcore.so" || library == "libkovrelcore_dbg.so") return CoreExports();
    if (library == "libkovreltext.so") return TextExports();
    return EaseExports();
}

TEST_P(DeliverableExports, ExportsExactlyItsEntries) {
    const std::string library = GetParam();
    const DynamicInfo info = ReadDynamicInfo(std::string(KOVREL_BINARY_DIR) + "/" + library);
    ASSERT_TRUE(info.error.empty()) << info.error;
    std::set<std::string> exported = info.exported;
    if (testing_support::SanitizerBuild()) std::erase_if(exported, IsSanitizerSymbol);
    const std::set<std::string> expected = ExpectedExports(library);

    // Both differences are collected, so one run reports every missing and every surplus name.
    std::vector<std::string> missing, extra;
    for (const auto& name : expected)
        if (!exported.count(name)) missing.push_back(name);
    for (const auto& name : exported)
        if (!expected.count(name)) extra.push_back(name);
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "exported beyond the list: " << ::testing::PrintToString(extra);
}

// The check runs one way: a library that needs just one of the two, or neither, passes.
TEST_P(DeliverableExports, NeedsOnlyTheCAndMathLibraries) {
    if (testing_support::SanitizerBuild()) GTEST_SKIP() << "sanitizer runtimes are linked into every library";
    const std::string library = GetParam();
    const DynamicInfo info = ReadDynamicInfo(std::string(KOVREL_BINARY_DIR) + "/" + library);
    ASSERT_TRUE(info.error.empty()) << info.error;
    const std::set<std::string> allowed{"libc.so.6", "libm.so.6"};
    for (const auto& needed : info.needed) EXPECT_TRUE(allowed.count(needed)) << library << " needs " << needed;
}

INSTANTIATE_TEST_SUITE_P(Deliverables, DeliverableExports,
                         ::testing::Values("libkovrelcore.so", "libkovrelcore_dbg.so", "libkovreltext.so",
                                           "libkovrelease.so"),
                         [](const auto& param) {
                             std::string name = param.param;
                             // Drops three characters at each end: "libkovrelcore.so" has 16, so
                             // 10 are kept from position 3, giving "kovrelcore". GoogleTest
                             // accepts only letters, digits and underscores in a parameter name,
                             // so the dot has to go.
                             name = name.substr(3, name.size() - 6);  // lib<name>.so
                             return name;
                         });

// The lists themselves: the sizes the interface gives, and no name twice.
TEST(DeliverableExportLists, HaveTheInterfaceSizes) {
    // The counts are written out because the version scripts come from these same lists: an entry
    // dropped from a list would vanish from both sides of the export comparison, and that test
    // would still pass.
    EXPECT_EQ(CoreExports().size(), 23u);  // 21 update entries and the curve entry, plus the initialization entry
    EXPECT_EQ(EaseExports().size(), 26u);  // the easing dispatcher and 24 easing entries, plus the initialization entry
    EXPECT_EQ(TextExports().size(), 26u);  // 7 easing, 3 vibration and 15 text entries, plus the initialization entry
    // A name listed twice would shrink the set below the list.
    EXPECT_EQ(CoreExports().size(), std::size(Kovrel::Exports::kCore));
    EXPECT_EQ(EaseExports().size(), std::size(Kovrel::Exports::kEase));
    EXPECT_EQ(TextExports().size(), std::size(Kovrel::Exports::kText));
}

}  // namespace
