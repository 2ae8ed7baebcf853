// The merged camera list.
#include <gtest/gtest.h>

#include <vector>

#include "childdriver/orva_api.h"
#include "mgmt/tests/layer_folder.h"
#include "mgmt/tests/routing_fixture.h"

namespace {

using namespace orva::mgmt::testing;

// One row of the merge test. The ids are what fits in the list, while count is what the layer
// reports, so count can be the larger: six cameras against a capacity of 3 give three ids and a
// count of 6.
struct ListCase {
    const char* what;
    std::array<std::uint32_t, 3> cameras;  // per child
    std::uint32_t capacity;
    std::vector<std::uint32_t> ids;  // merged identifiers written
    std::uint32_t count;
};

std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t n) {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < n; ++i) ids.push_back(first + i);
    return ids;
}

std::vector<std::uint32_t> Concat(std::vector<std::uint32_t> a,
                                  const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An id is the child's number in the top four bits over the child's own id, so 0x20000001 is
// camera 1 of child 2. In the last row child 1 has 70 cameras but only 64 reach the list; child
// 3's one still follows them, giving 65 ids, and the count is 70 + 1 = 71.
const ListCase kListCases[] = {
    {"cut at the capacity", {4, 2, 0}, 3, {0x10000000, 0x10000001, 0x10000002}, 6},
    {"FireWire then USB", {2, 0, 1}, 10, {0x10000000, 0x10000001, 0x30000000}, 3},
    {"all three in child order",
     {1, 2, 1},
     10,
     {0x10000000, 0x20000000, 0x20000001, 0x30000000},
     4},
    {"no cameras", {0, 0, 0}, 10, {}, 0},
    {"capacity 0", {1, 1, 1}, 0, {}, 3},
    {"a child's list is bounded by the layer's buffer",
     {70, 0, 1},
     100,
     Concat(Range(0x10000000, 64), {0x30000000}),
     71},
};

TEST(ListCameras, MergesTheChildrensListsWithTheirTags) {
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.what);
        LayerFolder folder({ChildLib::Full, ChildLib::Full, ChildLib::Full});
        for (std::uint32_t child = 1; child <= 3; ++child) {
            GiveCameras(*folder.Fake(child), child, c.cameras[child - 1]);
        }
        ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);

        // One item more than the capacity, so the check after the loop has an element to look at
        // even when the list is full. It also keeps data() non-null for capacity 0, since a null
        // list is refused.
        std::vector<Orva_CamListItem> list(c.capacity + 1);
        const Orva_CamListItem untouched{0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, {}};
        std::fill(list.begin(), list.end(), untouched);
        std::uint32_t count = c.capacity;
        EXPECT_EQ(LAYER_API(folder, Orva_ListCameras)(list.data(), &count), cverrSuccess);
        EXPECT_EQ(count, c.count);
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(list[i].cameraId, c.ids[i]) << i;
            // The rest of the item is the child's, copied whole.
            const std::uint32_t child = c.ids[i] >> 28;
            // For 0x20000001 this gives child 2 and own id 1, so the expected type is 201 and the
            // unique id 2001.
            const std::uint32_t own = c.ids[i] & 0x0FFFFFFF;
            EXPECT_EQ(list[i].cameraType, 100 * child + own) << i;
            EXPECT_EQ(list[i].uniqueId, 1000 * child + own) << i;
        }
        EXPECT_EQ(list[c.ids.size()].cameraId, 0xAAAAAAAAu) << "written beyond the merged list";
    }
}

// How the children's answers make the layer's answer.
struct ResultCase {
    const char* what;
    ChildSet libs;
    std::array<std::uint32_t, 3> cameras;
    std::array<Orva_Err, 3> loadResults;
    std::array<Orva_Err, 3> listResults;
    // Used as a flag: non-zero makes that child's fake return without setting the count word.
    std::array<std::uint32_t, 3> listLeavesCount;
    Orva_Err expected;
    // The size is also the expected count, so a row here cannot describe a list cut at the
    // capacity.
    std::vector<std::uint32_t> ids;
};

// In the first two rows child 2 fails yet its camera stays in the list, so a child's error does
// not discard what it listed. The overall answer is that of the last child asked: Bare has the
// function and counts, whereas Empty lacks it, so in the third row child 2's fault stands.
const ResultCase kResultCases[] = {
    {"the last child with the function decides",
     {ChildLib::Full, ChildLib::Full, ChildLib::Bare},
     {2, 1, 0},
     {0, 0, 0},
     {0, cverrHardwareFault, cverrCameraFault},
     {0, 0, 0},
     cverrCameraFault,
     {0x10000000, 0x10000001, 0x20000000}},
    {"a later success hides an earlier failure",
     {ChildLib::Full, ChildLib::Full, ChildLib::Bare},
     {2, 1, 0},
     {0, 0, 0},
     {0, cverrHardwareFault, 0},
     {0, 0, 0},
     cverrSuccess,
     {0x10000000, 0x10000001, 0x20000000}},
    {"FireWire lists, the EM child fails",
     {ChildLib::Full, ChildLib::Full, ChildLib::Empty},
     {2, 0, 0},
     {0, 0, 0},
     {0, cverrHardwareFault, 0},
     {0, 0, 0},
     cverrHardwareFault,
     {0x10000000, 0x10000001}},
    // A child that was not started answers 8 and leaves the count word as the
    // layer preset it: it has no cameras, not a buffer full of empty items.
    {"a child that is not started lists no cameras",
     {ChildLib::Full, ChildLib::Full, ChildLib::Full},
     {1, 0, 5},
     {0, cverrHardwareFault, 0},
     {0, 0, cverrDriverNotLoaded},
     {0, 0, 1},
     cverrDriverNotLoaded,
     {0x10000000}},
};

TEST(ListCameras, ResultComesFromTheChildrensAnswers) {
    for (const ResultCase& c : kResultCases) {
        SCOPED_TRACE(c.what);
        LayerFolder folder(c.libs);
        for (std::uint32_t child = 1; child <= 3; ++child) {
            orva::fakechild::State& fake = *folder.Fake(child);
            GiveCameras(fake, child, c.cameras[child - 1]);
            fake.loadResult = c.loadResults[child - 1];
            fake.listResult = c.listResults[child - 1];
            fake.listLeavesCount = c.listLeavesCount[child - 1];
        }
        // The result is not checked, because one row has a child whose load fails.
        LAYER_API(folder, Orva_LoadDriver)();
        // Zeroed, so an id of 0 just past the merged entries shows that nothing was written there.
        Orva_CamListItem list[100] = {};
        std::uint32_t count = 100;
        EXPECT_EQ(LAYER_API(folder, Orva_ListCameras)(list, &count), c.expected);
        ASSERT_EQ(count, c.ids.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(list[i].cameraId, c.ids[i]) << i;
        EXPECT_EQ(list[c.ids.size()].cameraId, 0u);
    }
}

TEST(ListCameras, RefusesMissingListOrCountBeforeAskingAChild) {
    LayerFolder folder({ChildLib::Full, ChildLib::None, ChildLib::None});
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    Orva_CamListItem list[2] = {};
    std::uint32_t count = 2;
    EXPECT_EQ(LAYER_API(folder, Orva_ListCameras)(nullptr, &count), cverrInvalidParameterValue);
    EXPECT_EQ(LAYER_API(folder, Orva_ListCameras)(list, nullptr), cverrInvalidParameterValue);
    EXPECT_EQ(count, 2u);
    // The fake's call count shows that the refusal came from the layer and not from the child.
    EXPECT_EQ(CallsOf(*folder.Fake(1), "Orva_ListCameras"), 0);
}

TEST(ListCameras, NoChildWithTheFunctionGivesDriverNotLoaded) {
    LayerFolder folder({ChildLib::Empty, ChildLib::Empty, ChildLib::None});
    LAYER_API(folder, Orva_LoadDriver)();
    Orva_CamListItem list[2] = {};
    std::uint32_t count = 2;
    EXPECT_EQ(LAYER_API(folder, Orva_ListCameras)(list, &count), cverrDriverNotLoaded);
    // The count is set to 0 even on this failure, so it never keeps the caller's capacity.
    EXPECT_EQ(count, 0u);

    // Before any load there is no child at all.
    LAYER_API(folder, Orva_ReleaseDriver)();
    // Set again because the call above left 0; otherwise the last check would pass without the
    // layer writing the word.
    count = 2;
    EXPECT_EQ(LAYER_API(folder, Orva_ListCameras)(list, &count), cverrDriverNotLoaded);
    EXPECT_EQ(count, 0u);
}

}  // namespace
