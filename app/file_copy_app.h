#pragma once

#include <QObject>
#include <QProperty>
#include <QString>

#include "run/copy_run.h"

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

namespace orvanta {

class Dialogs;

// The main window's application: it builds the controls on root, holds the
// settings bound to them and the cancel flag, and runs a copy on request.
class FileCopyApp : public QObject {
    Q_OBJECT

public:
    // imaging is the image facility, or null when it could not be loaded;
    // remedy is then what a run with the reduction on tells the user to do.
    FileCopyApp(QWidget* root, Dialogs& dialogs, const ImageReducer* imaging, ImagingRemedy remedy = {});

    void create_widgets();
    void toggle_resize_widgets();
    void select_src_dir();
    void select_dest_dir();
    void execute_copy();
    // The run the settings ask for, as they stand now.
    RunRequest read_request() const;

    QWidget* root;

    // Settings, each bound both ways to its control.
    QProperty<QString> src_dir_var;
    QProperty<QString> dest_dir_var;
    QProperty<bool> enable_resize_var{false};
    QProperty<QString> resize_mode_var{QStringLiteral("percent")};
    QProperty<QString> resize_percent_var{QStringLiteral("50")};
    QProperty<QString> resize_pixel_var{QStringLiteral("1920")};

    bool is_cancelled = false;

    QPlainTextEdit* file_text = nullptr;
    QRadioButton* r_percent = nullptr;
    QLineEdit* entry_percent = nullptr;
    QLabel* lbl_percent = nullptr;
    QRadioButton* r_pixel = nullptr;
    QLineEdit* entry_pixel = nullptr;
    QLabel* lbl_pixel = nullptr;

private:
    // Offers, through the save dialog, to save a report the destination
    // would not take.
    void save_report_elsewhere(const UnwrittenReport& report);
    std::optional<std::string> save_off_the_window_thread(const std::string& target, const std::string& content);
    // One builder per section of the window.
    QGroupBox* build_folder_group(const QString& caption, QProperty<QString>& setting, void (FileCopyApp::*choose)());
    QGroupBox* build_names_group();
    QGroupBox* build_resize_group();
    void add_mode_row(QGridLayout* grid, int row, const QString& mode, const QString& radio_text,
                      QProperty<QString>& value, const QString& suffix, QRadioButton*& radio, QLineEdit*& entry,
                      QLabel*& label);
    QHBoxLayout* build_action_row();

    Dialogs& dialogs_;
    const ImageReducer* imaging_;
    ImagingRemedy imaging_remedy_;
    // Keep the controls showing their settings for the window's life.
    std::vector<QPropertyNotifier> bindings_;
};

}  // namespace orvanta
