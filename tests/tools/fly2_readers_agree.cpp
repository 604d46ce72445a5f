// fly2_readers_agree REC.dat
//
// Reads a recording front to back and in pieces side by side and compares what
// they give: the stored form of the ions (byte for byte), the simulation's
// recorded fields and the error with its line. For recordings too large for the
// test suite (scripts/fly2-readers-agree.sh); exits 0 when both agree.

#include <QCoreApplication>
#include <cstdio>

#include "tests/support/Fly2Reading.h"

using namespace corvelian;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fly2_readers_agree REC.dat\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::filesystem::path path = argv[1];
    const auto front = testsupport::fly2Reading(
        [&](Simulation& s, const Fly2Progress& p) { importFly2Sequentially(s, path, p); });
    const auto pieces = testsupport::fly2Reading([&](Simulation& s, const Fly2Progress& p) { importFly2(s, path, p); });
    bool same = true;
    const auto differ = [&](const char* what) {
        std::fprintf(stderr, "the readers differ in %s\n", what);
        same = false;
    };
    if (front.error != pieces.error) differ("their error");
    if (front.ions != pieces.ions) differ("the number of ions");
    if (front.storedIons != pieces.storedIons) differ("the stored ions");
    if (front.fields != pieces.fields) differ("the simulation's fields");
    if (front.progress != pieces.progress) differ("the progress");
    if (!same) return 1;
    std::printf("both readers give %zu ions, %zu stored bytes%s\n", front.ions, front.storedIons.size(),
                front.error ? (", and fail with " + *front.error).c_str() : "");
    return 0;
}
