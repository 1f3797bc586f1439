// The PC services the program calls directly: the register blocks and the software
// interrupt, far addresses of the program's handlers, direct memory access and program end.
#pragma once

#include <cstdint>

namespace machine {
class Machine;
}

namespace mousetest {

struct WORDREGS {
    std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};

// One byte of a word register: reads and writes go to that byte of the word, so the two
// views share storage without type punning.
class ByteRegister {
public:
    ByteRegister(std::uint16_t& word, bool high) : word_(&word), high_(high) {}
    ByteRegister(const ByteRegister&) = delete;
    operator std::uint8_t() const {
        return static_cast<std::uint8_t>(high_ ? (*word_ >> 8) : (*word_ & 0xFF));
    }
    ByteRegister& operator=(std::uint8_t value) {
        *word_ = high_ ? static_cast<std::uint16_t>((*word_ & 0x00FF) | (value << 8))
                       : static_cast<std::uint16_t>((*word_ & 0xFF00) | value);
        return *this;
    }
    // Assigning a byte to itself writes back the value just read, so no self check is needed.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    ByteRegister& operator=(const ByteRegister& other) {
        return *this = static_cast<std::uint8_t>(other);
    }

private:
    std::uint16_t* word_;
    bool high_;
};

struct BYTEREGS {
    explicit BYTEREGS(WORDREGS& x)
        : al(x.ax, false), ah(x.ax, true), bl(x.bx, false), bh(x.bx, true),
          cl(x.cx, false), ch(x.cx, true), dl(x.dx, false), dh(x.dx, true) {}
    ByteRegister al, ah, bl, bh, cl, ch, dl, dh;
};

// The register block: a word view x and a byte view h over the same storage.
struct REGS {
    WORDREGS x{};
    BYTEREGS h{x};
    REGS() = default;
    REGS(const REGS& other) : x(other.x), h(x) {}
    REGS& operator=(const REGS& other) {
        x = other.x;
        return *this;
    }
};

struct SREGS {
    std::uint16_t es = 0, cs = 0, ss = 0, ds = 0;
};

// Loads the registers from in (and ES from segs), raises the interrupt, stores what comes
// back into out (which may be in itself) and returns the AX that came back.
int int86(int intno, REGS* in, REGS* out);
int int86x(int intno, REGS* in, REGS* out, SREGS* segs);

// A routine the mouse driver may call back; its far address is a token the machine gives
// back when it calls.
using far_handler = void (*)();
std::uint16_t FP_SEG(far_handler handler);
std::uint16_t FP_OFF(far_handler handler);

// Direct memory access: only the text video segments are memory on this machine.
std::uint8_t peekb(std::uint16_t segment, std::uint16_t offset);
void pokeb(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);

// Ends the program with a status. It unwinds to the entry point, which gives the user's
// terminal back and returns the status.
struct ProgramExit {
    int status;
};
[[noreturn]] void exit(int status);

// The one machine the program runs on; the entry point attaches it before calling main.
void attach(machine::Machine& m);
void detach();
machine::Machine& current_machine();
// Counts attach calls, so per-run state (the console) starts afresh with each machine.
unsigned attach_generation();

}  // namespace mousetest
