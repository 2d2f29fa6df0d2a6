/*
 * Puts Qt behind the platform layer's device, clipboard and browser services and finds the user
 * data folder. InstallQtServices makes the three objects and hands them over, after which the UI's
 * text fields reach the clipboard through the platform layer. An address to open first passes a
 * scheme check and only then goes to the desktop.
 */
#include "platform/qt/QtServices.h"

#include "platform/Platform.h"
#include "runtime/UiSystem.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

namespace PlatformQt {

std::string QtDevice::Model() {
    std::string portable = PortableDevice::Model();
    // Falls back to architecture and product type, such as "x86_64 windows", when the portable
    // name is empty or "Unknown".
    if (!portable.empty() && portable != "Unknown") return portable;
    return QSysInfo::currentCpuArchitecture().toStdString() + " " + QSysInfo::productType().toStdString();
}

std::string QtDevice::OS() {
    return QSysInfo::prettyProductName().toStdString() + " (" + QSysInfo::kernelType().toStdString() + " " +
           QSysInfo::kernelVersion().toStdString() + ")";
}

std::string QtDevice::Processor() {
    std::string name = PortableDevice::Processor();
    return name + " (" + QSysInfo::currentCpuArchitecture().toStdString() + ")";
}

void QtClipboard::SetText(const std::string& text) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
}

std::string QtClipboard::Text() {
    if (auto* clipboard = QGuiApplication::clipboard()) return clipboard->text().toStdString();
    return {};
}

bool QtBrowser::IsAllowed(const QString& url) {
    QUrl parsed(url, QUrl::StrictMode);
    // A relative URL is one without a scheme, so "example/page" stops here.
    if (!parsed.isValid() || parsed.isRelative()) return false;
    QString scheme = parsed.scheme().toLower();
    // A web address needs a host; mailto has none, so it is let through by scheme alone.
    if (scheme == "http" || scheme == "https") return !parsed.host().isEmpty();
    return scheme == "mailto";
}

bool QtBrowser::OpenUrl(const std::string& url) {
    QString text = QString::fromStdString(url);
    if (!IsAllowed(text)) return false;
    // Parsed in the same strict mode as the check, so both see the same URL. False means refused
    // or not opened.
    return QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode));
}

void InstallQtServices() {
    Platform::SetDevice(std::make_shared<QtDevice>());
    Platform::SetClipboard(std::make_shared<QtClipboard>());
    // The text fields copy to and paste from the installed clipboard.
    Runtime::UiSystem::SetClipboard({[] { return Platform::GetClipboard().Text(); },
                                     [](const std::string& text) { Platform::GetClipboard().SetText(text); }});
    Platform::SetBrowser(std::make_shared<QtBrowser>());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        Platform::ScreenInfo info;
        // Qt gives the size in device-independent pixels: 1440 x 900 at ratio 2 becomes 2880 x
        // 1800.
        QSize pixels = screen->size() * screen->devicePixelRatio();
        info.width = pixels.width();
        info.height = pixels.height();
        info.dpi = static_cast<float>(screen->physicalDotsPerInch());
        if (info.dpi <= 0) info.dpi = 96.0f;
        Platform::SetScreen(info);
    }
}

std::string ResolveDataDir(const std::string& overrideDir) {
    QString dir = overrideDir.empty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                      : QString::fromStdString(overrideDir);
    // An empty path would make QDir mean the working directory.
    if (dir.isEmpty()) return {};
    QDir d(dir);
    if (!d.mkpath(".")) return {};
    return d.absolutePath().toStdString();
}

}  // namespace PlatformQt
