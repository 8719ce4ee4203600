// Reading a settings file of 20,000 and 200,000 values: a fresh store's first read parses it whole.
#include "platform/settings/yqregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using kv::settings::SettingsRoots;
using kv::settings::TYqRegistry;

// Strings, integers and 8-byte binaries in turn, in the application key.
void writeSettingsFile(const QString& path, int count)
{
    // The section key joins the company, application name and version that the loop later sets on
    // the store, so the read looks in this key.
    QByteArray text = "; Kolvanta EAB settings\n\n[Software\\Ostrevan\\Kolvanta EAB\\10.1]\n";
    // Reserving about 40 bytes per value avoids repeated growth while up to 200,000 lines are
    // appended.
    text.reserve(qsizetype(count) * 40);
    for (int i = 0; i < count; ++i) {
        text += "Value" + QByteArray::number(i) + '=';
        // Value0 is a string, Value1 a dword, Value2 a binary, and Value3 starts the cycle again.
        switch (i % 3) {
        case 0:
            text += "sz:/home/kees/Documenten/Kolvanta EAB/" + QByteArray::number(i);
            break;
        case 1:
            text += "dword:" + QByteArray::number(i);
            break;
        default:
            text += "hex:000000000000F83F";
            break;
        }
        text += '\n';
    }
    // The user directory does not yet exist in the fresh temporary directory, and the file cannot
    // be opened until it does.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

void BM_ReadSettingsFile(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const SettingsRoots roots{dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("machine"))};
    writeSettingsFile(roots.userFile(), count);
    // 19,998 and 199,998 are both multiples of 3, so case 0 wrote that value.
    const QString last = QStringLiteral("VALUE%1").arg(count - 2); // a string, near the end
    for (auto _ : state) {
        // A new store in each iteration makes every timed read the first one.
        TYqRegistry reg(roots);
        reg.setCompany(QStringLiteral("Ostrevan"));
        reg.setApplicName(QStringLiteral("Kolvanta EAB"));
        reg.setVersion(QStringLiteral("10.1"));
        const QString value = reg.readString(last, {});
        if (value.isEmpty())
            state.SkipWithError("value not read");
        benchmark::DoNotOptimize(value.constData());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadSettingsFile)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
