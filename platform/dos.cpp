/*
 * Connects DOS-style calls to the one attached machine. An interrupt copies the caller's registers
 * into the machine's own block, lets the machine act on it and copies the results back. Handlers
 * are passed to the machine as number pairs, which call_far turns back into function calls. attach
 * has to come first, as it sets both the machine and that callback.
 */
#include "platform/dos.h"

#include <stdexcept>
#include <vector>

#include "machine/machine.h"
#include "machine/video_memory.h"

namespace mousetest {

namespace {

// Borrowed, not owned: the machine must outlive its use here, or be detached first.
machine::Machine* g_machine = nullptr;
unsigned g_attach_generation = 0;

// Far addresses handed out for the program's handlers: one segment, the offset is the
// handler's index + 1, so that 0:0 stays a null address.
constexpr std::uint16_t kHandlerSegment = 0x1000;
std::vector<far_handler>& handlers() {
    static std::vector<far_handler> table;
    return table;
}

// A handler seen before keeps its index, and entries are not removed, so an address once given out
// stays valid across attach calls.
std::uint16_t handler_index(far_handler handler) {
    auto& table = handlers();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == handler) return static_cast<std::uint16_t>(i);
    table.push_back(handler);
    return static_cast<std::uint16_t>(table.size() - 1);
}

void call_far(std::uint16_t seg, std::uint16_t off, const machine::Registers&) {
    const auto& table = handlers();
    // The first handler has offset 1 and sits in table[0]; an address outside the table is
    // ignored.
    if (seg != kHandlerSegment || off == 0 || off > table.size()) return;
    table[off - 1]();
}

machine::Registers to_machine(const REGS& in, const SREGS* segs) {
    machine::Registers r;
    r.ax = in.x.ax;
    r.bx = in.x.bx;
    r.cx = in.x.cx;
    r.dx = in.x.dx;
    r.si = in.x.si;
    r.di = in.x.di;
    r.cflag = in.x.cflag;
    r.flags = in.x.flags;
    if (segs) {
        r.es = segs->es;
        r.cs = segs->cs;
        r.ss = segs->ss;
        r.ds = segs->ds;
    }
    return r;
}

}  // namespace

machine::Machine& current_machine() {
    if (!g_machine) throw std::logic_error("no machine attached");
    return *g_machine;
}

void attach(machine::Machine& m) {
    g_machine = &m;
    ++g_attach_generation;
    m.set_far_call(call_far);
}

void detach() { g_machine = nullptr; }

unsigned attach_generation() { return g_attach_generation; }

int int86x(int intno, REGS* in, REGS* out, SREGS* segs) {
    machine::Registers r = to_machine(*in, segs);
    current_machine().interrupt(intno, r);
    out->x.ax = r.ax;
    out->x.bx = r.bx;
    out->x.cx = r.cx;
    out->x.dx = r.dx;
    out->x.si = r.si;
    out->x.di = r.di;
    out->x.cflag = r.cflag;
    out->x.flags = r.flags;
    // ES is the one segment register copied back; the caller's CS, SS and DS stay as they were.
    if (segs) segs->es = r.es;
    return out->x.ax;
}

int int86(int intno, REGS* in, REGS* out) { return int86x(intno, in, out, nullptr); }

std::uint16_t FP_SEG(far_handler) { return kHandlerSegment; }
// Asking for the offset also enters a new handler in the table, without which call_far could not
// find it.
std::uint16_t FP_OFF(far_handler handler) {
    return static_cast<std::uint16_t>(handler_index(handler) + 1);
}

std::uint8_t peekb(std::uint16_t segment, std::uint16_t offset) {
    // Any other segment reads as 0, and this is decided before a machine is needed.
    if (!machine::VideoMemory::is_video_segment(segment)) return 0;
    return current_machine().video().read(offset);
}

void pokeb(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    if (!machine::VideoMemory::is_video_segment(segment)) return;
    current_machine().video().write(offset, value);
}

void exit(int status) {
    // Tests the pointer itself, because current_machine would throw logic_error in place of
    // ProgramExit when nothing is attached.
    if (g_machine) g_machine->flush_display();
    throw ProgramExit{status};
}

}  // namespace mousetest
