// processKeys: held keys move and turn the free camera from its start pose by
// fixed steps scaled by Shift and Ctrl; Escape ends the process after the moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "input/camera.h"
#include "input/key_processing.h"
#include "input/keyboard.h"
#include "support/engine_record.h"
#include "support/test_support.h"

namespace {

// Checks how processKeys turns held-key flags into camera movement. SetUp points the engine record
// at the fixture's own keys and camera, so a test sets flags in keys_, calls processKeys, and
// reads the result straight from the fixture's vectors. Table-driven tests call SetUp again for
// each row, because a step changes the vectors in place. The two tests that end the process run in
// a child, whose exit status and output are then compared.
class KeyProcessing : public ::testing::Test {
protected:
    void SetUp() override {
        *record_ = EngineData{};
        keys_ = KeyState{};
        // The free camera's start pose.
        position_ = {0.0f, 0.0f, -10.0f, {}};
        direction_ = {0.0f, 0.0f, 1.0f, {}};
        up_ = {0.0f, 1.0f, 0.0f, {}};
        // Left is up cross direction, which is +x here, so the viewer's right is -x.
        left_ = {1.0f, 0.0f, 0.0f, {}};
        // The camera holds addresses, so its moves show up in these members without copying back.
        camera_ = Camera{&position_, &direction_, &up_, &left_};
        record_->keys = &keys_;
        record_->camera = &camera_;
    }

    testing_support::ScopedEngineData record_;
    KeyState keys_{};
    Vec3 position_{}, direction_{}, up_{}, left_{};
    Camera camera_{};
};

// A failure is reported at a line in this helper, so the label tells which vector was wrong.
void expectVec3(const Vec3& v, float x, float y, float z, const char* what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

// The base step is 0.2: Shift makes it 0.8 (z -9.2), Ctrl 0.05 (z -9.95), and both together cancel
// back to 0.2. Ctrl is set to 2 here, so a comparison with 1 would miss it.
TEST_F(KeyProcessing, WMovesAlongTheDirectionByTheSpeedFactor) {
    const struct {
        int shift, ctrl;
        float z;
    } cases[] = {{0, 0, -9.8f}, {1, 0, -9.2f}, {0, 2, -9.95f}, {1, 2, -9.8f}};
    for (const auto& c : cases) {
        // Without this reset the second row would start from -9.8 instead of -10.
        SetUp();
        keys_.w = 1;
        keys_.shift = c.shift;
        keys_.ctrl = c.ctrl;
        keys_.alt = 4;  // Alt changes nothing
        processKeys();
        expectVec3(position_, 0.0f, 0.0f, c.z, "position");
        expectVec3(direction_, 0.0f, 0.0f, 1.0f, "direction");
    }
}

TEST_F(KeyProcessing, EachMoveKeyStepsAlongItsVector) {
    const struct {
        // A pointer to member lets one loop set a different key flag per row.
        uint8_t KeyState::*flag;
        float x, y, z;
    } cases[] = {
        {&KeyState::w, 0.0f, 0.0f, -9.8f},  {&KeyState::s, 0.0f, 0.0f, -10.2f},
        {&KeyState::a, 0.2f, 0.0f, -10.0f}, {&KeyState::d, -0.2f, 0.0f, -10.0f},
        {&KeyState::pageUp, 0.0f, 0.2f, -10.0f}, {&KeyState::pageDown, 0.0f, -0.2f, -10.0f},
    };
    for (const auto& c : cases) {
        SetUp();
        keys_.*c.flag = 1;
        processKeys();
        expectVec3(position_, c.x, c.y, c.z, "position");
    }
}

TEST_F(KeyProcessing, ArrowsAndRollKeysTurnTwoVectorsAboutTheThird) {
    // Computed in double and then narrowed; the turn is 0.01 radians per call.
    const float s = static_cast<float>(std::sin(0.01)), c = static_cast<float>(std::cos(0.01));
    struct Case {
        uint8_t KeyState::*flag;
        Vec3 direction, up, left;
    };
    // A turn mixes two vectors: for Left, direction becomes cos * direction + sin * left, and left
    // becomes cos * left - sin * direction. The third vector and the position stay put.
    const Case cases[] = {
        // Left: yaw about up; direction (sin, 0, cos), left (cos, 0, -sin).
        {&KeyState::arrowLeft, {s, 0, c, {}}, {0, 1, 0, {}}, {c, 0, -s, {}}},
        {&KeyState::arrowRight, {-s, 0, c, {}}, {0, 1, 0, {}}, {c, 0, s, {}}},
        // Up: pitch about left; the view tilts up.
        {&KeyState::arrowUp, {0, s, c, {}}, {0, c, -s, {}}, {1, 0, 0, {}}},
        {&KeyState::arrowDown, {0, -s, c, {}}, {0, c, s, {}}, {1, 0, 0, {}}},
        // Q: roll about direction; up leans toward the viewer's right.
        {&KeyState::q, {0, 0, 1, {}}, {-s, c, 0, {}}, {c, s, 0, {}}},
        {&KeyState::e, {0, 0, 1, {}}, {s, c, 0, {}}, {c, -s, 0, {}}},
    };
    for (const Case& k : cases) {
        SetUp();
        keys_.*k.flag = 1;
        processKeys();
        expectVec3(direction_, k.direction.x, k.direction.y, k.direction.z, "direction");
        expectVec3(up_, k.up.x, k.up.y, k.up.z, "up");
        expectVec3(left_, k.left.x, k.left.y, k.left.z, "left");
        expectVec3(position_, 0.0f, 0.0f, -10.0f, "position");
    }
}

TEST_F(KeyProcessing, ShiftQuadruplesAndCtrlQuartersTheTurn) {
    const struct {
        int shift, ctrl;
        double angle;
    } cases[] = {{0, 0, 0.01}, {1, 0, 0.04}, {0, 2, 0.0025}, {1, 2, 0.01}};
    for (const auto& c : cases) {
        SetUp();
        keys_.arrowLeft = 1;
        keys_.shift = c.shift;
        keys_.ctrl = c.ctrl;
        processKeys();
        EXPECT_FLOAT_EQ(direction_.x, static_cast<float>(std::sin(c.angle)));
        EXPECT_FLOAT_EQ(direction_.z, static_cast<float>(std::cos(c.angle)));
    }
}

// Compared with a tolerance because a turn and its reverse may leave rounding error. Floats near
// 10 are about 9.5e-7 apart, so 1e-6 allows z one such step.
TEST_F(KeyProcessing, OpposingKeysCancel) {
    const struct {
        uint8_t KeyState::*first;
        uint8_t KeyState::*second;
    } pairs[] = {{&KeyState::w, &KeyState::s},
                 {&KeyState::a, &KeyState::d},
                 {&KeyState::pageUp, &KeyState::pageDown},
                 {&KeyState::arrowUp, &KeyState::arrowDown},
                 {&KeyState::arrowLeft, &KeyState::arrowRight},
                 {&KeyState::q, &KeyState::e}};
    for (const auto& p : pairs) {
        SetUp();
        keys_.*p.first = 1;
        keys_.*p.second = 1;
        processKeys();
        EXPECT_NEAR(position_.x, 0.0f, 1e-6f);
        EXPECT_NEAR(position_.y, 0.0f, 1e-6f);
        EXPECT_NEAR(position_.z, -10.0f, 1e-6f);
        EXPECT_NEAR(direction_.x, 0.0f, 1e-6f);
        EXPECT_NEAR(direction_.y, 0.0f, 1e-6f);
        EXPECT_NEAR(direction_.z, 1.0f, 1e-6f);
        EXPECT_NEAR(up_.y, 1.0f, 1e-6f);
        EXPECT_NEAR(left_.x, 1.0f, 1e-6f);
    }
}

TEST_F(KeyProcessing, NothingHeldChangesNothing) {
    processKeys();
    expectVec3(position_, 0.0f, 0.0f, -10.0f, "position");
    expectVec3(direction_, 0.0f, 0.0f, 1.0f, "direction");
}

TEST_F(KeyProcessing, EscapeEndsWithStatusOneAfterTheMoves) {
    const testing_support::ChildResult result = testing_support::runInChild([this] {
        keys_.w = 1;
        keys_.escape = 1;
        // atexit takes a plain function pointer, so the handler cannot capture this and reaches
        // the position through a static.
        static Vec3* watched = nullptr;
        watched = &position_;
        std::atexit([] { std::printf("position %g %g %g\n", watched->x, watched->y, watched->z); });
        processKeys();
        std::printf("still running\n");
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    // The handler prints z after the W step, proving the move came before the exit; "still
    // running" would appear too if processKeys returned.
    EXPECT_EQ(result.out, "position 0 0 -9.8\n");
}

// An Escape tap between two idle callbacks leaves the key up but the press latched.
TEST_F(KeyProcessing, ALatchedEscapeEndsWithStatusOne) {
    const testing_support::ChildResult result = testing_support::runInChild([this] {
        // The escape flag stays 0 from SetUp, so the latch alone has to end the process.
        keys_.quit = 1;
        processKeys();
        std::printf("still running\n");
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
}

}  // namespace
