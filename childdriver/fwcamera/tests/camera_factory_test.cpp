// The model factory and the bus enumeration over simulated cameras.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "childdriver/fwcamera/camera_factory.h"
#include "childdriver/fwcamera/tests/sim_camera_transport.h"

namespace CV::testing {
namespace {

// Builds a description with only these three fields set and the rest at their defaults. Tests call
// it again with the same arguments to get the identifier they expect, so equal arguments must keep
// giving equal identifiers.
cam::CameraDescription Camera(std::uint16_t model, std::uint32_t serialIndex,
                              cam::Layout layout = cam::Layout::Primary) {
    cam::CameraDescription d;
    d.model = model;
    d.serialIndex = serialIndex;
    d.layout = layout;
    return d;
}

// Model classes of the test's making; each build is logged with its code.
std::vector<std::uint32_t> g_built;

// The log is filled in the constructor, so it also records cameras that are built and then
// replaced, in build order.
class TestModel : public CorvantaFWCamera {
public:
    // Only the pointer to the text is kept, so the text must outlive the camera; the callers pass
    // literals and namespace-scope arrays.
    explicit TestModel(const HALCamera& c, const char* text) : CorvantaFWCamera(c), text_(text) {
        g_built.push_back(c.modelWord);
    }
    const char* GetCameraModelString() const override { return text_; }

private:
    const char* text_;
};

// Model 5 is built as model 13 when its sensor is a 2-megapixel one.
class Masquerading : public TestModel {
public:
    explicit Masquerading(const HALCamera& c) : TestModel(c, "Masquerading") {}
    // Answering the camera's own code means no rebuild; any other code names the class to build
    // instead.
    std::uint32_t ReturnMasqueradedModel() const override {
        return GetCCDModel() == 46 ? 13 : GetModel();
    }
};

// Taking the text as a template argument gives each name its own plain function, whose address
// fits a model table row without captured state.
template <const char* Text>
std::shared_ptr<CorvantaFWCamera> Make(const HALCamera& c) {
    return std::make_shared<TestModel>(c, Text);
}
std::shared_ptr<CorvantaFWCamera> MakeMasquerading(const HALCamera& c) {
    return std::make_shared<Masquerading>(c);
}
// A string literal cannot be a template argument, so the names passed to Make are arrays with
// static storage.
constexpr char kTarget[] = "Target";
constexpr char kOther[] = "Other";

constexpr ModelClass kClasses[] = {{5, &MakeMasquerading}, {13, &Make<kTarget>}};
constexpr ModelTable kModels{kClasses, &Make<kOther>};

class CameraFactory : public ::testing::Test {
protected:
    // The log is a global and would otherwise carry builds over from the previous test.
    void SetUp() override { g_built.clear(); }

    // Members are destroyed in reverse order: the listed cameras go first, then the installed
    // transport registration, then the transport itself. Keep this declaration order.
    SimCameraTransport transport;
    hal::ScopedTransport scoped{HAL_TRANSPORT_FIREAPI, &transport};
    CameraList list;
};

TEST_F(CameraFactory, ModelCodesPickTheirClassAndEveryOtherCodeTheDefault) {
    const struct {
        const ModelTable* table;
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {&kModels, 5, "Masquerading"},
        {&kModels, 13, "Target"},
        {&kModels, 11, "Other"},
        {&kModels, 0, "Other"},
        // The driver's own table: a model class per code, Unknown for the rest.
        {&DefaultModelTable(), 5, "Aldren Ka"},
        {&DefaultModelTable(), 25, "Brevik Rb"},
        {&DefaultModelTable(), 1002, "Hollin"},
        {&DefaultModelTable(), 11, "Unknown"},
    };
    for (const auto& c : cases) {
        HALCamera record{};
        record.modelWord = c.code;
        EXPECT_STREQ(MakeCameraForModel(*c.table, record)->GetCameraModelString(), c.text)
            << c.code;
    }
}

TEST_F(CameraFactory, ListsEveryFreeCameraOpenedAndClosedTwice) {
    transport.Add(Camera(13, 1));
    // The held camera sits between the two free ones, so the list index and the transport index
    // differ afterwards: list[1] is entries[2].
    transport.Add(Camera(7, 2)).heldElsewhere = true;
    transport.Add(Camera(12, 3, cam::Layout::Alternative));
    ASSERT_EQ(ListFireWireCameras(list, kModels), kCamSuccess);

    ASSERT_EQ(list.size(), 2u);  // the camera another process holds is left out
    EXPECT_EQ(list[0]->GetModel(), 13u);
    EXPECT_EQ(list[0]->GetUniqueID(), Camera(13, 1).Guid());
    EXPECT_EQ(list[1]->GetModel(), 12u);
    EXPECT_EQ(list[1]->GetUniqueID(), Camera(12, 3).Guid());
    for (const auto& camera : list) EXPECT_FALSE(camera->IsCameraOpen());
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(transport.entries[i]->connects, 2) << i;  // read, then set up
        EXPECT_EQ(transport.entries[i]->disconnects, 2) << i;
    }
    EXPECT_EQ(transport.entries[1]->connects, 0);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 0);
    // Code 7 is missing from the log, so the held camera was skipped before a model object was
    // made, not built and dropped.
    EXPECT_EQ(g_built, (std::vector<std::uint32_t>{13, 12}));
}

// Two runs over one camera give two separate objects, because the enumeration neither clears the
// list nor looks for duplicates.
TEST_F(CameraFactory, ListingAppendsToTheCamerasAlreadyListed) {
    transport.Add(Camera(13, 1));
    ASSERT_EQ(ListFireWireCameras(list, kModels), kCamSuccess);
    ASSERT_EQ(ListFireWireCameras(list, kModels), kCamSuccess);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_NE(list[0], list[1]);
}

TEST_F(CameraFactory, FailedEnumerationGivesTheMappedStatusAndNoCamera) {
    transport.Add(Camera(13, 1));
    transport.listStatus = HAL_ERR_CONNECT;
    EXPECT_EQ(ListFireWireCameras(list, kModels), kCamHalFailure);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(transport.entries[0]->connects, 0);
}

TEST_F(CameraFactory, FailureWhileBuildingKeepsEarlierCamerasAndClosesTheFailedOne) {
    const struct {
        const char* name;
        bool badTransport;
        bool failStatusRead;
        CameraStatus expected;
    } cases[] = {
        {"transport word above 1", true, false, kCamBadTransport},
        {"register read fails", false, true, kCamHalFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is set up once per test, not per case, so each pass starts by emptying the
        // transport and the list.
        transport.entries.clear();
        list.clear();
        transport.Add(Camera(13, 1));
        // The read failure is selected by register address alone. The second camera has another
        // layout than the first so that its status address does not also stop the first one.
        SimCameraTransport::Entry& second = transport.Add(Camera(12, 2, cam::Layout::Alternative));
        transport.Add(Camera(7, 3));
        if (c.badTransport) second.transportWord = 2;
        if (c.failStatusRead) transport.failReadAt = second.camera.Addresses().status;
        EXPECT_EQ(ListFireWireCameras(list, kModels), c.expected);
        ASSERT_EQ(list.size(), 1u);
        // Only the camera before the failure remains, although the call as a whole returned an
        // error.
        EXPECT_EQ(list[0]->GetModel(), 13u);
        // The failed camera was closed before it went; nothing after it was built.
        EXPECT_EQ(second.connects, second.disconnects);
        EXPECT_EQ(transport.entries[2]->connects, 0);
        EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 0);
        // The failing address belongs to the transport, so clearing the entries does not remove it
        // for a following case.
        transport.failReadAt.reset();
    }
}

TEST_F(CameraFactory, MasqueradingCameraIsRebuiltAsTheModelItNames) {
    const struct {
        const char* name;
        std::uint16_t ccdModel;
        const char* finalClass;
        std::vector<std::uint32_t> built;
        // A normal listing connects twice, once to read and once to set up; a rebuild adds one
        // more set-up, giving three.
        int connects;
    } cases[] = {
        {"2-megapixel sensor: rebuilt as model 13", 46, "Target", {5, 13}, 3},
        {"other sensor: stays model 5", 6, "Masquerading", {5}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.entries.clear();
        list.clear();
        // Needed besides SetUp, since the second case would otherwise still see the 5 and 13 of
        // the first.
        g_built.clear();
        cam::CameraDescription d = Camera(5, 1);
        d.ccdModel = c.ccdModel;
        SimCameraTransport::Entry& entry = transport.Add(d);
        ASSERT_EQ(ListFireWireCameras(list, kModels), kCamSuccess);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0]->GetCameraModelString(), c.finalClass);
        EXPECT_EQ(g_built, c.built);
        EXPECT_EQ(entry.connects, c.connects);
        EXPECT_EQ(entry.disconnects, c.connects);
        // The camera still reports its own model code.
        EXPECT_EQ(list[0]->GetModel(), 5u);
    }
}

TEST_F(CameraFactory, GetCameraListRunsTheBusEnumerationUnlessATestInstalledOne) {
    transport.Add(Camera(13, 1));
    ASSERT_EQ(CvCamera::GetCameraList(list), kCamSuccess);
    ASSERT_EQ(list.size(), 1u);
    // The driver's own table names code 13 this way, while this file's table would answer
    // "Target".
    EXPECT_STREQ(list[0]->GetCameraModelString(), "Aldren Kc");

    // The installed enumerator outlives this test unless it is reset with null below, and later
    // listings would then run it.
    CvCamera::SetEnumerator([](CameraList&) { return kCamHalFault; });
    EXPECT_EQ(CvCamera::GetCameraList(list), kCamHalFault);
    CvCamera::SetEnumerator(nullptr);
    // The failing call left the earlier camera in place, so GetCameraList does not clear the list
    // first.
    EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace CV::testing
