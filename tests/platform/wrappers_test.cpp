// The register blocks and the driver wrappers: each wrapper loads exactly the registers of
// its call.
#include "platform/mouse_driver.h"

#include "platform_fixture.h"

using namespace mousetest;

TEST(Regs, ByteViewSharesTheWordStorage) {
    REGS r;
    r.x.ax = 0x1234;
    EXPECT_EQ(r.h.ah, 0x12);
    EXPECT_EQ(r.h.al, 0x34);
    r.h.ch = 0x0F;
    r.h.cl = 0x01;
    EXPECT_EQ(r.x.cx, 0x0F01);
    // Only DL is written, so the expected 0x00FF also depends on DH being zero in a new REGS.
    r.h.dl = 0xFF;
    EXPECT_EQ(r.x.dx, 0x00FF);
    REGS copy = r;  // the copy's byte view is its own
    copy.h.ah = 0x99;
    EXPECT_EQ(r.h.ah, 0x12);
    EXPECT_EQ(copy.x.ax, 0x9934);
    r = copy;
    EXPECT_EQ(r.h.ah, 0x99);
}

class WrapperTest : public PlatformTest {
protected:
    // Searches the trace backwards, so the latest call of this interrupt wins. Without one it
    // records a test failure and returns a static block, because the caller needs a reference that
    // outlives the function.
    const machine::Registers& last(int intno) {
        for (auto it = host_.trace().rbegin(); it != host_.trace().rend(); ++it)
            if (it->intno == intno) return it->in;
        ADD_FAILURE() << "no call";
        static machine::Registers none;
        return none;
    }
    // The registers are compared together, so a wrapper that loads one it should leave alone fails
    // its case too.
    struct Loaded {
        std::uint16_t ax, bx, cx, dx, es;
        bool operator==(const Loaded&) const = default;
    };
    Loaded loaded(int intno) {
        const auto& r = last(intno);
        return {r.ax, r.bx, r.cx, r.dx, r.es};
    }
};

TEST_F(WrapperTest, EachWrapperLoadsOnlyItsRegisters) {
    std::int16_t x = 0, y = 0;
    struct Case {
        // A plain function pointer accepts only lambdas without captures, which is why Motion,
        // needing x and y, is checked after the table.
        void (*call)();
        int intno;
        Loaded expected;
    };
    // Set_XY passes -3 as 0xFFFD, which is 65536 - 3, and Set_X_Range(500, 100) passes its bounds
    // in the order given. Change_Cursor(11, 12) packs 0x0B into CH and 0x0C into CL, giving CX
    // 0x0B0C.
    const Case cases[] = {
        {[] { Reset(); }, 0x33, {0, 0, 0, 0, 0}},
        {[] { Get_Button_Num(); }, 0x33, {0, 0, 0, 0, 0}},
        {[] { Show_Mouse(); }, 0x33, {1, 0, 0, 0, 0}},
        {[] { Hide_Mouse(); }, 0x33, {2, 0, 0, 0, 0}},
        {[] { Set_XY(700, -3); }, 0x33, {4, 0, 700, 0xFFFD, 0}},
        {[] { Set_X_Range(500, 100); }, 0x33, {7, 0, 500, 100, 0}},
        {[] { Set_Y_Range(0, 192); }, 0x33, {8, 0, 0, 192, 0}},
        {[] { Set_Text_Cursor(0, 0, 0x2F41); }, 0x33, {10, 0, 0, 0x2F41, 0}},
        {[] { Set_Pixel_Ratio(8, 16); }, 0x33, {15, 0, 8, 16, 0}},
        {[] { Change_Cursor(11, 12); }, 0x10, {0x0100, 0, 0x0B0C, 0, 0}},
        {[] { Hide_Cursor(); }, 0x10, {0x0100, 0, 0x0F00, 0, 0}},
    };
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(loaded(c.intno), c.expected) << "AX " << c.expected.ax;
    }
    Motion(&x, &y);
    EXPECT_EQ(loaded(0x33), (Loaded{11, 0, 0, 0, 0}));
}

void handler() {}

TEST_F(WrapperTest, EventSetPassesTheHandlerAsAFarAddress) {
    Event_Set(0xFF, handler);
    const auto& r = last(0x33);
    EXPECT_EQ(r.ax, 12);
    EXPECT_EQ(r.cx, 0xFF);
    EXPECT_EQ(r.es, FP_SEG(handler));
    EXPECT_EQ(r.dx, FP_OFF(handler));
    // Rules out that the comparison above held only because both offsets were zero.
    EXPECT_NE(r.dx, 0);
}

TEST_F(WrapperTest, ResultsOfResetMotionAndButtonCount) {
    EXPECT_EQ(Reset(), 1);
    EXPECT_EQ(Get_Button_Num(), 3);
    EXPECT_EQ(machine_.mouse().hide_level(), -1);  // a full reset, cursor hidden
    // Starting at 9 shows that Motion stores zeros even when it reports no movement.
    std::int16_t x = 9, y = 9;
    EXPECT_EQ(Motion(&x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    machine_.mouse().mickey_report(-4, -2, 0);
    EXPECT_EQ(Motion(&x, &y), 1);
    EXPECT_EQ(x, -4);
    EXPECT_EQ(y, -2);
}

TEST(WrapperButtons, ButtonCountAndMissingDriver) {
    // With no buttons Reset returns 0, yet Get_Button_Num still answers 2.
    for (auto [buttons, expected_reset, expected_count] :
         {std::tuple{2, 1, 2}, {3, 1, 3}, {0, 0, 2}}) {
        host::headless::HeadlessHost::Options options;
        options.mouse_buttons = buttons;
        host::headless::HeadlessHost host(options);
        machine::Machine m(host.host());
        attach(m);
        EXPECT_EQ(Reset(), expected_reset);
        EXPECT_EQ(Get_Button_Num(), expected_count);
        // The attachment has to end before m and host go out of scope with this pass.
        detach();
    }
}
