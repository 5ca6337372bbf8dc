// Runs a fuzz target as a plain program: every file of the folders (or the files) named on the
// command line goes once through the target's entry point. The test build compiles each target
// this way with g++ and the sanitizers, so a target that stops compiling, or a seed that crashes
// it, fails the tests without clang or libFuzzer.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Only some targets set themselves up before the first input.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

bool replay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(
        reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int inputs = 0;
    bool readable = true;
    for (int i = 1; i < argc; ++i) {
        const QString target = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(target).isDir()) {
            QDirIterator files(target, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                readable = replay(files.next()) && readable;
                ++inputs;
            }
        } else {
            readable = replay(target) && readable;
            ++inputs;
        }
    }
    std::printf("replayed %d inputs\n", inputs);
    // A folder without a seed would make the run prove nothing.
    return readable && inputs > 0 ? 0 : 1;
}
