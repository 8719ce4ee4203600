#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolvanta EAB"));
    QApplication::setOrganizationName(QStringLiteral("Ostrevan"));
    QApplication::setApplicationVersion(QStringLiteral(KV_PROGRAM_VERSION));

    QMainWindow window;
    window.setObjectName(QStringLiteral("JQaflevform"));
    window.setWindowTitle(QStringLiteral("Kolvanta EAB"));
    window.resize(1024, 700);
    window.show();
    return QApplication::exec();
}
