#pragma once
// Running the built program in a real window, as an operator sees it: Xvfb on a display that
// it picks itself, the openbox window manager, and xdotool to find windows and press keys.
// XSession(XSession::kBare) leaves the window manager out, as a scheduled job under xvfb-run
// has it: nothing then activates or decorates a window but the program itself.
//
//   XSession x;
//   if (!x.Ok()) GTEST_SKIP() << x.Why();
//   Tool tool(x, world.DriveC(), {"arg", ...});
//   QString win = x.WaitForWindow(tool.Pid(), "^Actualizar articulos$");
//   x.Key(win, "Escape");
//   ASSERT_TRUE(tool.WaitForEnd());
//
// Every process started here dies with the test process (PR_SET_PDEATHSIG) and is stopped by
// the destructors, so no Xvfb is left behind whatever way a test ends.

#include <sys/prctl.h>
#include <sys/types.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <string>

#include "support/files.h"

namespace xtest {

inline void DieWithParent(QProcess& p) {
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

inline void Stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.kill();
    p.waitForFinished(5000);
}

class XSession {
public:
    enum WindowManager { kOpenbox, kBare };
    explicit XSession(WindowManager wm = kOpenbox) {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            if ((wm == kOpenbox || std::string(tool) != "openbox") &&
                QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                why_ += std::string(why_.empty() ? "" : ", ") + tool;
        if (!why_.empty()) {
            why_ = "needs " + why_ + " to run the program in a real window (Debian: xvfb openbox xdotool x11-utils)";
            return;
        }
        // A machine busy with other tests now and then loses a start; a second one is cheap.
        for (int attempt = 0; attempt < 2 && !ok_; ++attempt) {
            if (attempt > 0) {
                Stop(wm_);
                Stop(xvfb_);
            }
            ok_ = start(wm);
        }
    }

    ~XSession() {
        Stop(wm_);
        Stop(xvfb_);
    }

    bool Ok() const { return ok_; }
    const std::string& Why() const { return why_; }
    const QString& Display() const { return display_; }

    // xdotool on this display; its standard output, trimmed.
    QString XDo(const QStringList& args, int* exitCode = nullptr) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        DieWithParent(p);
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(10000)) {
            Stop(p);
            if (exitCode) *exitCode = -1;
            return {};
        }
        if (exitCode) *exitCode = p.exitCode();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    // The visible windows of process pid whose title matches the regular expression.
    QStringList Windows(qint64 pid, const QString& titleRegex) const {
        const QString out = XDo({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), titleRegex});
        return out.split(u'\n', Qt::SkipEmptyParts);
    }

    // Waits until such a window shows; its id, or empty when none did in time.
    QString WaitForWindow(qint64 pid, const QString& titleRegex, int timeoutMs = 30000) const {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const QStringList found = Windows(pid, titleRegex);
            if (!found.isEmpty()) return found.first();
            QThread::msleep(100);
        }
        return {};
    }

    QString Title(const QString& window) const { return XDo({QStringLiteral("getwindowname"), window}); }

    // Brings the window to the front and presses keys there, as an operator does. Without a
    // window manager the keyboard focus is given to the window directly.
    bool Key(const QString& window, const QString& keys) const {
        int code = 0;
        XDo({Front(), QStringLiteral("--sync"), window, QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys},
            &code);
        return code == 0;
    }

    // Clicks at a point of the window (its own coordinates).
    bool Click(const QString& window, int x, int y) const {
        int code = 0;
        XDo({Front(), QStringLiteral("--sync"), window, QStringLiteral("mousemove"), QStringLiteral("--window"), window,
             QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")},
            &code);
        return code == 0;
    }

    // The window's size.
    QSize Size(const QString& window) const {
        const QString out = XDo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        int w = 0, h = 0;
        for (const QString& line : out.split(u'\n')) {
            if (line.startsWith(QLatin1String("WIDTH="))) w = line.mid(6).toInt();
            if (line.startsWith(QLatin1String("HEIGHT="))) h = line.mid(7).toInt();
        }
        return {w, h};
    }

    // The window's size with the frame that the window manager put around it
    // (_NET_FRAME_EXTENTS: left, right, top, bottom); without one, the window's own size.
    QSize OuterSize(const QString& window) const {
        QSize size = Size(window);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        p.setProcessEnvironment(env);
        DieWithParent(p);
        p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
        if (!p.waitForFinished(10000)) Stop(p);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const int eq = out.indexOf(u'=');
        if (eq < 0) return size;
        const QStringList e = out.mid(eq + 1).split(u',');
        if (e.size() != 4) return size;
        return size + QSize(e[0].trimmed().toInt() + e[1].trimmed().toInt(), e[2].trimmed().toInt() + e[3].trimmed().toInt());
    }

    // Waits until the window's outer size is `expected`; the last size seen.
    QSize WaitForOuterSize(const QString& window, QSize expected, int timeoutMs = 5000) const {
        QDeadlineTimer deadline(timeoutMs);
        QSize seen = OuterSize(window);
        while (seen != expected && !deadline.hasExpired()) {
            QThread::msleep(100);
            seen = OuterSize(window);
        }
        return seen;
    }

private:
    static constexpr int kStartMs = 30000;

    // Xvfb on a free display, then the window manager unless bare; false with why_ set.
    bool start(WindowManager wm) {
        // Xvfb writes the number of the display it found free to the descriptor we name: its stdout.
        DieWithParent(xvfb_);
        xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // Each step has its own time, and plenty of it: on a machine busy with other tests the
        // server and the window manager can each take seconds to come up.
        QDeadlineTimer deadline(kStartMs);
        QByteArray number;
        while (!deadline.hasExpired() && !number.contains('\n')) {
            if (!xvfb_.waitForReadyRead(200) && xvfb_.state() == QProcess::NotRunning) break;
            number += xvfb_.readAllStandardOutput();
        }
        number = number.trimmed();
        if (number.isEmpty()) {
            why_ = "Xvfb did not start: " + xvfb_.readAllStandardError().toStdString();
            return false;
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(number);
        if (wm == kBare) {
            bare_ = true;
            return true;
        }

        DieWithParent(wm_);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        wm_.setProcessEnvironment(env);
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Ready once it has made its own windows.
        deadline = QDeadlineTimer(kStartMs);
        while (!deadline.hasExpired()) {
            if (wm_.state() == QProcess::NotRunning) break;
            if (!XDo({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("openbox")}).isEmpty())
                return true;
            QThread::msleep(50);
        }
        why_ = "openbox did not start on " + display_.toStdString() +
               (wm_.state() == QProcess::NotRunning ? ", it ended with code " + std::to_string(wm_.exitCode())
                                                    : ", no window of its own after " + std::to_string(kStartMs) + " ms") +
               ": " + wm_.readAllStandardError().toStdString();
        return false;
    }

    QString Front() const { return bare_ ? QStringLiteral("windowfocus") : QStringLiteral("windowactivate"); }

    QProcess xvfb_, wm_;
    bool bare_ = false;
    QString display_;
    bool ok_ = false;
    std::string why_;
};

// The built program, started with its current folder on drive C and the test process's
// environment (a World's registry and settings files among it): on a session's display, or
// offscreen when given none (it then runs, but nobody can see or close its windows).
class Tool {
public:
    Tool(const XSession& x, const QString& driveC, const QStringList& args) : Tool(x.Display(), driveC, args) {}
    Tool(const QString& display, const QString& driveC, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("DISPLAY"), display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        // The date the upload sends is written in the locale's short format; pin it so the
        // ERP's reading of it does not depend on who runs the tests.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        env.remove(QStringLiteral("LANGUAGE"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(driveC);
        DieWithParent(process_);
        process_.start(QStringLiteral(TIVORA_EXECUTABLE), args);
        process_.waitForStarted(10000);
    }
    ~Tool() { Stop(process_); }

    void Signal(int signal) const {
        if (Pid() > 0) ::kill(pid_t(Pid()), signal);
    }
    qint64 Pid() const { return process_.processId(); }
    bool Running() const { return process_.state() != QProcess::NotRunning; }
    // Waits for the program to end by itself.
    bool WaitForEnd(int timeoutMs = 20000) { return process_.waitForFinished(timeoutMs); }
    int ExitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus ExitStatus() const { return process_.exitStatus(); }
    QByteArray Output() { return process_.readAllStandardOutput() + process_.readAllStandardError(); }
    // Waits until the program holds back its stop signals, the first thing main() does: a signal
    // sent earlier, while the libraries are still loading, would kill it before it can answer.
    bool WaitForStopSignalsHeld(int timeoutMs = 30000) const {
        const quint64 held = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            const QByteArray status = testfiles::ReadFile(QStringLiteral("/proc/%1/status").arg(Pid()));
            for (const QByteArray& line : status.split('\n'))
                if (line.startsWith("SigBlk:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) & held) == held)
                    return true;
            if (!Running() || deadline.hasExpired()) return false;
            QThread::msleep(10);
        }
    }
    // The process's argument memory as the process listing shows it.
    QByteArray Cmdline() const { return testfiles::ReadFile(QStringLiteral("/proc/%1/cmdline").arg(Pid())); }

private:
    QTemporaryDir runtime_;  // mode 700, as Qt wants its runtime folder
    QProcess process_;
};

}  // namespace xtest
