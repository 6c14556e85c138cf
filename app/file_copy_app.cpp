#include "app/file_copy_app.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/app_messages.h"
#include "app/dialogs.h"
#include "app/drop_targets.h"

namespace orvanta {

namespace {

// A section of the window's column with space around it.
void add_padded(QVBoxLayout* column, QWidget* section, int horizontal, int vertical, int stretch = 0) {
    auto* pad = new QVBoxLayout;
    pad->setContentsMargins(horizontal, vertical, horizontal, vertical);
    pad->addWidget(section);
    column->addLayout(pad, stretch);
}

// Buttons keep their natural size, enlarged inside by 20 px each side and
// 7 px above and below.
QPushButton* make_roomy_button(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFixedSize(button->sizeHint() + QSize(40, 14));
    return button;
}

// Line edit sized for about this many characters.
void set_width_in_characters(QLineEdit* entry, int characters) {
    const QFontMetrics metrics(entry->font());
    entry->setFixedWidth(metrics.horizontalAdvance(QLatin1Char('0')) * characters + 12);
}

}  // namespace

FileCopyApp::FileCopyApp(QWidget* root_window, Dialogs& dialogs, const ImageReducer* imaging, ImagingRemedy remedy)
    : QObject(root_window), root(root_window), dialogs_(dialogs), imaging_(imaging), imaging_remedy_(std::move(remedy)) {
    root->setWindowTitle(QString::fromUtf8(app_messages::kWindowTitle));
    root->resize(670, 730);
    create_widgets();
}

void FileCopyApp::create_widgets() {
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    add_padded(column,
               build_folder_group(QString::fromUtf8(app_messages::kSourceGroup),
                                  src_dir_var, &FileCopyApp::select_src_dir),
               10, 5);
    add_padded(column, build_names_group(), 10, 5, 1);
    add_padded(column,
               build_folder_group(QString::fromUtf8(app_messages::kDestinationGroup), dest_dir_var,
                                  &FileCopyApp::select_dest_dir),
               10, 5);
    add_padded(column, build_resize_group(), 10, 5);
    column->addLayout(build_action_row());
}

// A read-only entry showing a folder setting and the button that chooses it.
QGroupBox* FileCopyApp::build_folder_group(const QString& caption, QProperty<QString>& setting,
                                           void (FileCopyApp::*choose)()) {
    auto* group = new QGroupBox(caption);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(20);
    auto* entry = new QLineEdit;
    entry->setReadOnly(true);
    entry->setText(setting.value());
    bindings_.push_back(setting.addNotifier([entry, &setting] { entry->setText(setting.value()); }));
    row->addWidget(entry, 1);
    auto* button = new QPushButton(QString::fromUtf8(app_messages::kChooseFolderButton));
    // Both buttons read the same; a screen reader tells them apart by their section.
    button->setAccessibleDescription(caption);
    connect(button, &QPushButton::clicked, this, choose);
    row->addWidget(button);
    auto* drops = new FolderDropTarget(setting, this);
    drops->watch(entry);
    drops->watch(button);
    return group;
}

QGroupBox* FileCopyApp::build_names_group() {
    auto* group = new QGroupBox(QString::fromUtf8(app_messages::kNamesGroup));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(5, 5, 5, 5);
    file_text = new QPlainTextEdit;
    file_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A name never holds a tab: Tab moves on, so the keyboard can leave the field.
    file_text->setTabChangesFocus(true);
    file_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    file_text->setMinimumHeight(file_text->fontMetrics().lineSpacing() * 10 + 2 * file_text->frameWidth() +
                                static_cast<int>(2 * file_text->document()->documentMargin()));
    layout->addWidget(file_text);
    new NamesDropTarget(file_text);
    return group;
}

QGroupBox* FileCopyApp::build_resize_group() {
    auto* group = new QGroupBox(QString::fromUtf8(app_messages::kReductionGroup));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* check_resize = new QCheckBox(QString::fromUtf8(app_messages::kReduceCheck));
    check_resize->setChecked(enable_resize_var.value());
    connect(check_resize, &QCheckBox::toggled, this, [this](bool on) { enable_resize_var = on; });
    bindings_.push_back(
        enable_resize_var.addNotifier([this, check_resize] { check_resize->setChecked(enable_resize_var.value()); }));
    auto* check_pad = new QHBoxLayout;
    check_pad->setContentsMargins(10, 5, 10, 5);
    check_pad->addWidget(check_resize, 0, Qt::AlignLeft);
    layout->addLayout(check_pad);

    auto* sub_frame_resize = new QWidget;
    auto* grid = new QGridLayout(sub_frame_resize);
    grid->setContentsMargins(25, 5, 25, 5);
    grid->setVerticalSpacing(4);
    add_mode_row(grid, 0, QStringLiteral("percent"), QString::fromUtf8(app_messages::kPercentMode), resize_percent_var,
                 QString::fromUtf8(app_messages::kPercentUnit), r_percent, entry_percent, lbl_percent);
    add_mode_row(grid, 1, QStringLiteral("pixel"), QString::fromUtf8(app_messages::kPixelMode), resize_pixel_var,
                 QString::fromUtf8(app_messages::kPixelUnit), r_pixel, entry_pixel, lbl_pixel);
    grid->setColumnStretch(3, 1);
    layout->addWidget(sub_frame_resize);
    // The rule follows the settings, however they change: a click, a key, a
    // screen reader's action or the program itself.
    bindings_.push_back(enable_resize_var.addNotifier([this] { toggle_resize_widgets(); }));
    bindings_.push_back(resize_mode_var.addNotifier([this] { toggle_resize_widgets(); }));
    toggle_resize_widgets();
    return group;
}

// One reduction mode: its radio button, its value's entry and the unit after it.
void FileCopyApp::add_mode_row(QGridLayout* grid, int row, const QString& mode, const QString& radio_text,
                               QProperty<QString>& value, const QString& suffix, QRadioButton*& radio,
                               QLineEdit*& entry, QLabel*& label) {
    radio = new QRadioButton(radio_text);
    radio->setChecked(resize_mode_var.value() == mode);
    connect(radio, &QRadioButton::toggled, this, [this, mode](bool on) {
        if (on) resize_mode_var = mode;
    });
    bindings_.push_back(
        resize_mode_var.addNotifier([this, radio, mode] { radio->setChecked(resize_mode_var.value() == mode); }));
    entry = new QLineEdit(value.value());
    // Heard as the choice it belongs to, with its unit.
    entry->setAccessibleName(radio_text);
    entry->setAccessibleDescription(suffix.trimmed());
    set_width_in_characters(entry, 8);
    connect(entry, &QLineEdit::textChanged, this, [&value](const QString& text) { value = text; });
    bindings_.push_back(value.addNotifier([entry, &value] {
        if (entry->text() != value.value()) entry->setText(value.value());
    }));
    label = new QLabel(suffix);
    grid->addWidget(radio, row, 0, Qt::AlignLeft);
    grid->addWidget(entry, row, 1, Qt::AlignLeft);
    grid->addWidget(label, row, 2, Qt::AlignLeft);
}

// The two buttons share the row's leftover width equally, each centred in its half.
QHBoxLayout* FileCopyApp::build_action_row() {
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 15, 0, 15);
    actions->setSpacing(0);
    auto* run_button = make_roomy_button(QString::fromUtf8(app_messages::kRunButton));
    connect(run_button, &QPushButton::clicked, this, &FileCopyApp::execute_copy);
    auto* quit_button = make_roomy_button(QString::fromUtf8(app_messages::kQuitButton));
    connect(quit_button, &QPushButton::clicked, root, &QWidget::close);
    for (QPushButton* button : {run_button, quit_button}) {
        actions->addStretch(1);
        actions->addSpacing(10);
        actions->addWidget(button);
        actions->addSpacing(10);
        actions->addStretch(1);
    }
    return actions;
}

void FileCopyApp::toggle_resize_widgets() {
    const bool enabled = enable_resize_var.value();
    const bool percent = resize_mode_var.value() == QStringLiteral("percent");
    r_percent->setEnabled(enabled);
    r_pixel->setEnabled(enabled);
    entry_percent->setEnabled(enabled && percent);
    lbl_percent->setEnabled(enabled && percent);
    entry_pixel->setEnabled(enabled && !percent);
    lbl_pixel->setEnabled(enabled && !percent);
}

void FileCopyApp::select_src_dir() {
    const QString chosen = dialogs_.choose_folder(root, QString::fromUtf8(app_messages::kChooseSourceTitle));
    if (!chosen.isEmpty()) src_dir_var = chosen;
}

void FileCopyApp::select_dest_dir() {
    const QString chosen = dialogs_.choose_folder(root, QString::fromUtf8(app_messages::kChooseDestinationTitle));
    if (!chosen.isEmpty()) dest_dir_var = chosen;
}

}  // namespace orvanta
