// GoogleTest type lists for typed tests, from the entry table and the list of
// string capacities: a row added to KOVREL_UPDATE_ENTRIES or a capacity added
// to KOVREL_TEXT_CAPACITIES (the public header) reaches every typed suite.
//
//   TYPED_TEST_SUITE(Suite, AllEntryKinds, EntryKindNames);      all 21 entries
//   TYPED_TEST_SUITE(Suite, PlainEntryKinds, ...);               the ten plain ones
//   TYPED_TEST_SUITE(Suite, StringCapacities, CapacityNames);    TypeParam::value = N
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "kovrel/entries.h"
#include "testing/EntryKinds.h"

namespace testing_support {

template <class List>
struct GTestTypes;
template <class... K>
struct GTestTypes<KindList<K...>> {
    using type = ::testing::Types<K...>;
};

using AllEntryKinds = GTestTypes<AllKinds>::type;
using PlainEntryKinds = GTestTypes<PlainKinds>::type;
using VibrationEntryKinds = GTestTypes<VibrationKinds>::type;
using ShakeEntryKinds = GTestTypes<ShakeKinds>::type;

// The five capacities, as std::integral_constant<int, N>.
#define KOVREL_CAPACITY_TYPE(N) , std::integral_constant<int, N>
using StringCapacities =
    GTestTypes<detail::DropFirst<void KOVREL_TEXT_CAPACITIES(KOVREL_CAPACITY_TYPE)>::type>::type;
#undef KOVREL_CAPACITY_TYPE

// Names typed tests after the adapter ...
struct EntryKindNames {
    template <class K>
    static std::string GetName(int) {
        return K::kAdapter;
    }
};
// ... after the value type's label ...
struct EntryLabelNames {
    template <class K>
    static std::string GetName(int) {
        return K::kLabel;
    }
};
// ... or after the capacity.
struct CapacityNames {
    template <class C>
    static std::string GetName(int) {
        return std::to_string(C::value);
    }
};

}  // namespace testing_support
