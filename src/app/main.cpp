// Program entry: a tray program that lives until the user quits it or the
// session ends (SIGTERM/SIGINT are turned into an orderly quit).
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gSignalPipe[1], &c, 1);
}

// Quits the event loop from a signal without doing work inside the handler.
void installQuitOnSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] auto n = ::read(gSignalPipe[0], &c, 1);
        app.quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

QIcon appIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x6d, 0xb4));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(1, 1, 30, 30, 6, 6);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("V"));
    return QIcon(pm);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vondraskellin"));
    QApplication::setQuitOnLastWindowClosed(false);
    installQuitOnSignals(app);

    const QIcon icon = appIcon();
    QApplication::setWindowIcon(icon);

    QMenu menu;
    QAction* quitAction = menu.addAction(QObject::tr("Exit"));
    QObject::connect(quitAction, &QAction::triggered, &app, &QApplication::quit);

    QSystemTrayIcon tray(icon);
    QWidget fallback;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray.setContextMenu(&menu);
        tray.setToolTip(QApplication::applicationName());
        tray.show();
    } else {
        // Without a tray the user still needs a way to reach the program.
        fallback.setWindowTitle(QApplication::applicationName());
        auto* layout = new QVBoxLayout(&fallback);
        layout->addWidget(new QLabel(QApplication::applicationName()));
        auto* exitButton = new QPushButton(QObject::tr("Exit"));
        QObject::connect(exitButton, &QPushButton::clicked, &app, &QApplication::quit);
        layout->addWidget(exitButton);
        fallback.show();
    }

    qInfo("Vondraskellin started");
    const int rc = app.exec();
    qInfo("Vondraskellin closed");
    return rc;
}
