// evemu_to_recording IN OUT: converts an evemu recording of a mouse into a recording as
// --record writes it (input_event records, times from the start), for --analyze and --mouse.
#include <cstdio>
#include <exception>
#include <fstream>

#include "evemu_records.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: evemu_to_recording EVEMU-FILE RECORDING\n", stderr);
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw std::runtime_error(std::string("cannot open ") + argv[1]);
        const auto records = diagnosis_test::read_evemu(in);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(records.data()),
                  static_cast<std::streamsize>(records.size() * sizeof(input_event)));
        if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
        std::printf("%zu events\n", records.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "evemu_to_recording: %s\n", e.what());
        return 1;
    }
    return 0;
}
