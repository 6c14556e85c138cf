// Windows' own folder chooser, asked for directly: Qt's file dialog records
// its history and last folder in the registry, and the program keeps
// nothing, a portable copy least of all. The save dialog is the toolkit's,
// which is Windows' own there.
//
// A chooser shown by a process of its own has no owner in the program:
// a window owned across processes shares its owner's input, and a chooser
// a share holds would then hold the program's window with it. So it is
// owned by a window of its own, never shown, laid over the program's; it
// comes forward as the program's window is clicked, and gives the program
// back the foreground as it goes.
#include <windows.h>
#include <shobjidl.h>

#include <QFileDialog>
#include <QWidget>

#include "app/chooser_dialogs.h"

namespace orvanta::chooser_dialogs {

namespace {

const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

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
    Interface** out() { return &pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// Qt has COM set up on the window's thread already.
QString ask_for_folder(HWND owner, const QString& title) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())))) {
        return {};
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(reinterpret_cast<LPCWSTR>(title.utf16()));
    if (dialog->Show(owner) != S_OK) return {};  // cancelled
    ComPtr<IShellItem> chosen;
    wchar_t* path = nullptr;
    if (FAILED(dialog->GetResult(chosen.out())) || FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
    const QString folder = QString::fromWCharArray(path);
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace

QString ask_here(QWidget* parent, Kind kind, const QString& title, const QString& suggested) {
    if (kind == Kind::folder) {
        return ask_for_folder(parent != nullptr ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr, title);
    }
    return QFileDialog::getSaveFileName(parent, title, suggested, kCsvFilter);
}

QString ask_for_program(Kind kind, const QString& title, const QString& suggested, WId over,
                        const std::function<void(WId)>&) {
    const auto program_window = reinterpret_cast<HWND>(over);
    QWidget anchor;
    RECT place{};
    if (::GetWindowRect(program_window, &place)) {
        anchor.setGeometry(place.left, place.top, place.right - place.left, place.bottom - place.top);
    }
    // Its window made, not shown: the dialogs centre over it.
    anchor.winId();
    const QString chosen = kind == Kind::folder
                               ? ask_for_folder(reinterpret_cast<HWND>(anchor.winId()), title)
                               : QFileDialog::getSaveFileName(&anchor, title, suggested, kCsvFilter);
    DWORD program = 0;
    if (::GetWindowThreadProcessId(program_window, &program) != 0) ::AllowSetForegroundWindow(program);
    return chosen;
}

void say_to_program(const QByteArray& bytes) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD wrote = 0;
        if (!::WriteFile(out, bytes.constData() + done, static_cast<DWORD>(bytes.size() - done), &wrote, nullptr) ||
            wrote == 0) {
            return;  // the program has gone
        }
        done += wrote;
    }
}

// Its windows go with its process, which the program has ended.
void take_off_screen(WId) {}

void bring_forward(qint64 pid) {
    const auto bring = [](HWND window, LPARAM wanted) -> BOOL {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process != static_cast<DWORD>(wanted) || !::IsWindowVisible(window)) return TRUE;
        ::SetForegroundWindow(window);
        return FALSE;
    };
    ::EnumWindows(bring, static_cast<LPARAM>(pid));
}

}  // namespace orvanta::chooser_dialogs
