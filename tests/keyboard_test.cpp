// The keyboard callbacks: flags follow presses and releases (letters typed
// with Ctrl included), modifiers are refreshed at every key event, space
// toggles the camera path and c prints the free camera once a press however
// long the key is held, an Escape tap is latched.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "input/camera.h"
#include "input/keyboard.h"
#include "support/engine_record.h"

// The modifier seam of the keyboard callbacks (glutGetModifiers needs a real
// input callback).

namespace {

// Global because keyModifierSource is a plain function pointer, so its replacement cannot carry
// state of its own. A test sets this value just before it calls a callback.
int fakeModifiers = 0;
int readFakeModifiers() { return fakeModifiers; }

// Points the engine record at a KeyState and a Camera owned by the fixture, so that callbacks
// called directly leave their effects where a test can read them.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        // The modifier source is a global that outlives the test, so the old pointer is kept for
        // TearDown to put back.
        savedSource_ = keyModifierSource;
        keys_ = KeyState{};
        record_.keys = &keys_;
        // The three coordinates differ in value, sign and fraction, so a swapped or dropped one
        // shows in the text that c prints.
        position_ = {1.5f, -2.0f, 3.25f, {}};
        direction_ = {0.0f, 0.0f, 1.0f, {}};
        up_ = {0.0f, 1.0f, 0.0f, {}};
        left_ = {1.0f, 0.0f, 0.0f, {}};
        camera_ = Camera{&position_, &direction_, &up_, &left_};
        record_.camera = &camera_;
        fakeModifiers = 0;
        keyModifierSource = readFakeModifiers;
    }
    void TearDown() override { keyModifierSource = savedSource_; }

    // Must stay declared before record_, which binds to what it holds: members are initialised in
    // declaration order.
    testing_support::ScopedEngineData scoped_;
    EngineData& record_ = *scoped_;
    KeyState keys_{};
    // camera_ holds pointers to these members, so a test that changes one changes what the
    // callbacks see through the record.
    Vec3 position_{}, direction_{}, up_{}, left_{};
    Camera camera_{};
    int (*savedSource_)() = nullptr;
};

// Pairs a key with a pointer to its KeyState member, so that one loop can check the whole table.
struct LetterFlag {
    char letter;
    uint8_t KeyState::*flag;
};

// Letters must be lower case here: the test derives the upper case from them by offset, 'q' (113)
// - 97 + 65 = 81, 'Q'.
const LetterFlag kLetters[] = {
    {'q', &KeyState::q}, {'w', &KeyState::w}, {'e', &KeyState::e}, {'r', &KeyState::r}, {'t', &KeyState::t},
    {'y', &KeyState::y}, {'u', &KeyState::u}, {'i', &KeyState::i}, {'o', &KeyState::o}, {'p', &KeyState::p},
    {'a', &KeyState::a}, {'s', &KeyState::s}, {'d', &KeyState::d}, {'f', &KeyState::f}, {'g', &KeyState::g},
    {'h', &KeyState::h}, {'j', &KeyState::j}, {'k', &KeyState::k}, {'l', &KeyState::l}, {'z', &KeyState::z},
    {'x', &KeyState::x}, {'c', &KeyState::c}, {'v', &KeyState::v}, {'b', &KeyState::b}, {'n', &KeyState::n},
    {'m', &KeyState::m},
};

// Every byte of the record other than the modifier fields, to see which flags moved.
int heldFlags(const KeyState& keys) {
    // Walks the raw bytes from escape to m inclusive, so it relies on the one-byte flags lying
    // together between those two members. A flag declared outside that range would not be counted.
    const uint8_t* bytes = &keys.escape;
    int held = 0;
    // Adds values rather than counting nonzero bytes: a result of 1 means exactly one flag is set
    // and that it holds 1.
    for (const uint8_t* b = bytes; b <= &keys.m; ++b) held += *b;
    return held;
}

TEST_F(Keyboard, EachLetterInEitherCaseSetsAndClearsOnlyItsFlag) {
    for (const LetterFlag& entry : kLetters) {
        const unsigned char lower = static_cast<unsigned char>(entry.letter);
        const unsigned char upper = static_cast<unsigned char>(entry.letter - 'a' + 'A');
        const auto run = [&](unsigned char press, unsigned char release) {
            testing::internal::CaptureStdout();  // c prints the camera
            normalKeyPressed(press, 0, 0);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(keys_.*entry.flag, 1) << press;
            // The check before this one shows that the right flag was set; the sum shows that no
            // other flag moved with it.
            EXPECT_EQ(heldFlags(keys_), 1) << press;
            normalKeyReleased(release, 0, 0);
            EXPECT_EQ(keys_.*entry.flag, 0) << release;
            EXPECT_EQ(heldFlags(keys_), 0) << release;
        };
        run(lower, lower);
        run(upper, upper);
        run(lower, upper);  // pressed without Shift, released with it
        run(upper, lower);
    }
}

TEST_F(Keyboard, EscapeAndSpaceHaveFlags) {
    normalKeyPressed(27, 0, 0);
    EXPECT_EQ(keys_.escape, 1);
    normalKeyReleased(27, 0, 0);
    EXPECT_EQ(keys_.escape, 0);
    normalKeyPressed(' ', 0, 0);
    EXPECT_EQ(keys_.space, 1);
    normalKeyReleased(' ', 0, 0);
    EXPECT_EQ(keys_.space, 0);
}

TEST_F(Keyboard, EachSpaceBarPressTogglesThePathOnce) {
    record_.followCameraPath = 1;
    normalKeyPressed(' ', 0, 0);
    EXPECT_EQ(record_.followCameraPath, 0);
    normalKeyReleased(' ', 0, 0);
    EXPECT_EQ(record_.followCameraPath, 0);
    normalKeyPressed(' ', 0, 0);
    EXPECT_EQ(record_.followCameraPath, 1);
    normalKeyReleased(' ', 0, 0);
    EXPECT_EQ(record_.followCameraPath, 1);
}

// A held key repeats as presses without releases between them; the keys that
// act in these callbacks act on its first press only.
TEST_F(Keyboard, AutoRepeatedPressesOfSpaceCAndEscapeActOnce) {
    record_.followCameraPath = 1;
    for (int i = 0; i < 3; ++i) normalKeyPressed(' ', 0, 0);
    EXPECT_EQ(record_.followCameraPath, 0);
    EXPECT_TRUE(normalKeyDown(' '));
    normalKeyReleased(' ', 0, 0);
    EXPECT_FALSE(normalKeyDown(' '));
    // After the release, the next press is a new one and toggles again, from 0 back to 1.
    normalKeyPressed(' ', 0, 0);
    EXPECT_EQ(record_.followCameraPath, 1);

    // One capture spans all four presses, so matching a single three-line print exactly shows that
    // the other three printed nothing.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) normalKeyPressed('c', 0, 0);
    normalKeyPressed('C', 0, 0);  // Shift pressed while c is held: still the same key
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "1.500000,-2.000000,3.250000\n0.000000,0.000000,1.000000\n0.000000,1.000000,0.000000\n");
    // The key went down as 'c' and comes up as 'C'. Both must reach the same held state, or c
    // would look held for good and its next press would be ignored.
    normalKeyReleased('C', 0, 0);
    EXPECT_FALSE(normalKeyDown('c'));
}

// Escape pressed and released before the next idle callback still quits:
// its press is latched until processKeys reads it.
TEST_F(Keyboard, AnEscapeTapIsLatched) {
    normalKeyPressed(27, 0, 0);
    normalKeyReleased(27, 0, 0);
    EXPECT_EQ(keys_.escape, 0);
    EXPECT_EQ(keys_.quit, 1);
}

// Letters typed with Ctrl arrive as control characters, and a flying key may
// be released with other modifiers than it was pressed with.
TEST_F(Keyboard, CtrlLettersShareTheLettersFlags) {
    // A control character is the letter's place in the alphabet: w is the 23rd letter, so Ctrl+W
    // arrives as 23, and s gives 19. The rows mix control, lower and upper case codes between
    // press and release.
    const struct {
        unsigned char press, release;
        uint8_t KeyState::*flag;
    } cases[] = {
        {23, 'w', &KeyState::w}, {'w', 23, &KeyState::w}, {19, 'S', &KeyState::s},
        {1, 1, &KeyState::a},    {4, 'd', &KeyState::d},  {17, 'q', &KeyState::q}, {5, 5, &KeyState::e},
    };
    for (const auto& c : cases) {
        // Ctrl stays reported for plain letters too, as in the row that presses 'w', so the flag
        // has to follow the character code whatever the modifiers say.
        fakeModifiers = GLUT_ACTIVE_CTRL;
        normalKeyPressed(c.press, 0, 0);
        EXPECT_EQ(keys_.*c.flag, 1) << int{c.press};
        EXPECT_EQ(heldFlags(keys_), 1) << int{c.press};
        EXPECT_EQ(keys_.ctrl, GLUT_ACTIVE_CTRL);
        normalKeyReleased(c.release, 0, 0);
        EXPECT_EQ(heldFlags(keys_), 0) << int{c.release};
        // Asks with the press code although the release may have used another one: the held state
        // is shared in the same way as the flag.
        EXPECT_FALSE(normalKeyDown(c.press)) << int{c.press};
    }
}

TEST_F(Keyboard, SpecialKeysAreDownUntilReleasedAndOddCodesAreIgnored) {
    for (const int key : {GLUT_KEY_F1, GLUT_KEY_F12, GLUT_KEY_UP, 0x70 /* freeglut's left Shift */}) {
        EXPECT_FALSE(specialKeyDown(key)) << key;
        specialKeyPressed(key, 0, 0);
        EXPECT_TRUE(specialKeyDown(key)) << key;
        specialKeyReleased(key, 0, 0);
        EXPECT_FALSE(specialKeyDown(key)) << key;
    }
    // Negative and very large codes must be neither stored nor reported as down.
    for (const int key : {-1, 512, 1 << 30}) {
        specialKeyPressed(key, 0, 0);
        EXPECT_FALSE(specialKeyDown(key)) << key;
        specialKeyReleased(key, 0, 0);
    }
    // Counts the whole set, which also catches an odd code that landed on some other key's entry;
    // asking for the code itself would not show that.
    EXPECT_EQ(keys_.specialDown.count(), 0u);
}

TEST_F(Keyboard, CPrintsTheFreeCameraEvenOnThePath) {
    record_.followCameraPath = 1;
    for (const unsigned char key : {'c', 'C'}) {
        testing::internal::CaptureStdout();
        normalKeyPressed(key, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "1.500000,-2.000000,3.250000\n0.000000,0.000000,1.000000\n0.000000,1.000000,0.000000\n");
        // Without this release, 'C' in the second round would count as a repeat of the held c and
        // print nothing.
        normalKeyReleased(key, 0, 0);
    }
}

TEST_F(Keyboard, SpecialKeysSetAndClearTheirFlags) {
    const struct {
        int key;
        uint8_t KeyState::*flag;
    } cases[] = {
        {GLUT_KEY_LEFT, &KeyState::arrowLeft},   {GLUT_KEY_UP, &KeyState::arrowUp},
        {GLUT_KEY_RIGHT, &KeyState::arrowRight}, {GLUT_KEY_DOWN, &KeyState::arrowDown},
        {GLUT_KEY_PAGE_UP, &KeyState::pageUp},   {GLUT_KEY_PAGE_DOWN, &KeyState::pageDown},
        {GLUT_KEY_HOME, &KeyState::home},        {GLUT_KEY_END, &KeyState::end},
    };
    for (const auto& c : cases) {
        specialKeyPressed(c.key, 0, 0);
        EXPECT_EQ(keys_.*c.flag, 1) << c.key;
        EXPECT_EQ(heldFlags(keys_), 1) << c.key;
        specialKeyReleased(c.key, 0, 0);
        EXPECT_EQ(heldFlags(keys_), 0) << c.key;
    }
}

TEST_F(Keyboard, UnlistedKeysChangeNoFlagButRefreshTheModifiers) {
    const unsigned char characters[] = {'1', '.', '\t', 13, 127, 200};
    int bits = GLUT_ACTIVE_SHIFT;
    for (const unsigned char key : characters) {
        fakeModifiers = bits;
        normalKeyPressed(key, 0, 0);
        EXPECT_EQ(heldFlags(keys_), 0) << int{key};
        EXPECT_EQ(keys_.shift, bits & GLUT_ACTIVE_SHIFT) << int{key};
        EXPECT_EQ(keys_.ctrl, bits & GLUT_ACTIVE_CTRL) << int{key};
        // Swaps Shift and Ctrl for the next key: 1 ^ 3 = 2, then 2 ^ 3 = 1. Modifiers left over
        // from the previous key would therefore fail both checks.
        bits ^= GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL;
    }
    // The special-key callback refreshes the modifiers as well, even for F1, which has no flag.
    fakeModifiers = GLUT_ACTIVE_ALT;
    specialKeyPressed(GLUT_KEY_F1, 0, 0);
    EXPECT_EQ(heldFlags(keys_), 0);
    EXPECT_EQ(keys_.alt, GLUT_ACTIVE_ALT);
}

TEST_F(Keyboard, ModifierFieldsKeepTheMaskedBits) {
    const struct {
        // The fields hold the GLUT bit itself, not 0 or 1: Ctrl reads as 2 and Alt as 4.
        int bits;
        int shift, ctrl, alt;
    } cases[] = {
        {0, 0, 0, 0},
        {GLUT_ACTIVE_SHIFT, 1, 0, 0},
        {GLUT_ACTIVE_CTRL, 0, 2, 0},
        {GLUT_ACTIVE_ALT, 0, 0, 4},
        {GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT, 1, 2, 4},
    };
    // Every one of the four callbacks reads the modifiers first.
    const auto callbacks = {+[] { normalKeyPressed('w', 0, 0); }, +[] { normalKeyReleased('w', 0, 0); },
                            +[] { specialKeyPressed(GLUT_KEY_UP, 0, 0); },
                            +[] { specialKeyReleased(GLUT_KEY_UP, 0, 0); }};
    for (const auto& callback : callbacks) {
        // The row order matters: Ctrl alone follows Shift alone, and the next callback starts at 0
        // after all three bits, so a field that only gathered bits would fail. The presses also
        // repeat here without a release, so a held key must still refresh the modifiers.
        for (const auto& c : cases) {
            fakeModifiers = c.bits;
            callback();
            EXPECT_EQ(keys_.shift, c.shift) << c.bits;
            EXPECT_EQ(keys_.ctrl, c.ctrl) << c.bits;
            EXPECT_EQ(keys_.alt, c.alt) << c.bits;
        }
    }
}

}  // namespace
