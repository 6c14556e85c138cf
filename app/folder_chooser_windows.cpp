/*
 * Shows the shell's folder picker through COM on the calling thread and hands back the picked
 * path, while the save question goes to Qt's own dialog. Both calls block until the user is done.
 * For a folder, a dialog that could not be created, a cancel and a result without a path all come
 * back as the same empty text.
 */
#include <windows.h>
#include <shobjidl.h>

#include <QFileDialog>
#include <QWidget>

#include "app/folder_chooser.h"

namespace orvanta {

namespace {

// Owns one COM interface pointer.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Interface* operator->() const { return pointer_; }
    // Gives a COM call the raw slot to fill and releases nothing already in it, so use it only
    // while empty.
    Interface** out() { return &pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace

// Qt has COM set up on the window's thread already.
QString choose_system_folder(QWidget* parent, const QString& title) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())))) {
        return {};
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Added to the dialog's default options; FOS_FORCEFILESYSTEM admits only items that have the
    // path SIGDN_FILESYSPATH asks for below.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(reinterpret_cast<LPCWSTR>(title.utf16()));
    const HWND owner = parent != nullptr ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
    if (dialog->Show(owner) != S_OK) return {};  // cancelled
    ComPtr<IShellItem> chosen;
    wchar_t* path = nullptr;
    if (FAILED(dialog->GetResult(chosen.out())) || FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
    const QString folder = QString::fromWCharArray(path);
    ::CoTaskMemFree(path);
    return folder;
}

QString choose_save_file(QWidget* parent, const QString& title, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, title, suggested, QStringLiteral("CSV (*.csv)"));
}

// Windows' own dialogs are shown by this process.
std::optional<int> run_as_chooser(const QStringList&) { return std::nullopt; }

}  // namespace orvanta
