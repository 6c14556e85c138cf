#include "app/imaging_facility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

#include "app/app_messages.h"
#ifdef _WIN32
#include "app/windows_install.h"
#endif
#include "app/path_text.h"

namespace orvanta {

namespace {

QString module_file_name() { return QString::fromLatin1(kImagingModuleFile); }

// The runtime packages of the module's libraries, by the names the loader
// gives them.
ImagingRemedy remedy_for_library(const QString& library) {
    static const std::pair<const char*, const char*> kPackages[] = {
        {"libjpeg.so.62", "libjpeg62-turbo"}, {"libpng16.so.16", "libpng16-16"}, {"libwebp.so.7", "libwebp7"}};
    ImagingRemedy remedy{library.toStdString(), "sudo apt install libjpeg62-turbo libpng16-16 libwebp7", {}};
    for (const auto& [name, package] : kPackages) {
        if (library == QLatin1String(name)) remedy.install_command = std::string("sudo apt install ") + package;
    }
    return remedy;
}

// What to install when the module is absent: its Debian package, or on
// Windows the feature that brings it, of the install the program is: the
// MSI's, or the installer's for all users or for this user (each run for
// its own kind: another would make a second copy beside it); a portable
// copy is unpacked again.
ImagingRemedy platform_remedy() {
#ifdef _WIN32
    switch (this_install()) {
        case WindowsInstall::msi:
            return {"libjpeg-turbo", "msiexec /i Orvanta-" ORVANTA_VERSION ".msi ADDLOCAL=ALL", "画像縮小"};
        case WindowsInstall::all_users:
            return {"libjpeg-turbo", "Orvanta-" ORVANTA_VERSION "-setup.exe /S /AllUsers", "画像縮小"};
        case WindowsInstall::this_user:
            return {"libjpeg-turbo", "Orvanta-" ORVANTA_VERSION "-setup.exe /S /CurrentUser", "画像縮小"};
        case WindowsInstall::portable:
            return {"libjpeg-turbo", "tar -xf Orvanta-" ORVANTA_VERSION "-portable.zip", {}};
    }
    return {};
#else
    return {};
#endif
}

}  // namespace

bool ImagingFacility::module_in(const QString& folder) {
    return QFileInfo::exists(QDir(folder).filePath(module_file_name()));
}

bool ImagingFacility::load(const QString& folder) {
    remedy_ = platform_remedy();
    library_.setFileName(QDir(folder).filePath(module_file_name()));
    if (!module_in(folder)) {
        failure_ = QString::fromStdString(app_messages::module_missing(library_.fileName().toStdString()));
        return false;
    }
    if (!library_.load()) {
        failure_ = library_.errorString();
        // "…: (libwebp.so.7: cannot open shared object file: …)"
        static const QRegularExpression missing(QStringLiteral("([^\\s:()/]+\\.so[^\\s:()/]*): cannot open shared object file"));
        const QRegularExpressionMatch match = missing.match(failure_);
        if (match.hasMatch()) remedy_ = remedy_for_library(match.captured(1));
        return false;
    }
    const auto version = reinterpret_cast<ImagingVersionEntry>(library_.resolve(kImagingVersionSymbol));
    const std::uint32_t found = version != nullptr ? version() : 0;
    if (found != kImagingApiVersion) {
        failure_ = QString::fromStdString(
            app_messages::module_version_mismatch(found, kImagingApiVersion, library_.fileName().toStdString()));
        library_.unload();
        return false;
    }
    const QString helper = QDir(folder).filePath(QString::fromLatin1(kImagingHelperName));
    if (!QFileInfo(helper).isExecutable()) {
        failure_ = QString::fromStdString(app_messages::helper_missing(helper.toStdString()));
        return false;
    }
    helpers_ = std::make_unique<ImagingHelpers>(path_text(helper));
    return true;
}

PreparedFile ImagingFacility::prepare_image_resize(const std::string& src_path, const std::string& dest_path,
                                                  const ReductionSettings& reduction, unsigned cores) const {
    return helpers_->reduce({src_path, dest_path, nullptr}, reduction, cores);
}

PreparedFile ImagingFacility::reduce_photo(const PhotoJob& job, const ReductionSettings& reduction,
                                           unsigned cores) const {
    return helpers_->reduce(job, reduction, cores);
}

void ImagingFacility::abandon_work() const { helpers_->end_busy(); }

void ImagingFacility::start_early(unsigned at_once) const { helpers_->start(at_once); }

void ImagingFacility::run_over() const { helpers_->end_idle(); }

}  // namespace orvanta
