#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every text of the window's own making: its controls', and the sentences
// about the image facility: why the module could not be loaded, and what
// went wrong with a helper.
namespace orvanta::app_messages {

std::string module_missing(std::string_view path);
std::string module_version_mismatch(std::uint32_t found, std::uint32_t expected, std::string_view path);
std::string helper_missing(std::string_view path);

std::string helper_start_failed(std::string_view path, int error_number);
std::string helper_unresponsive();
std::string helper_interrupted();
#ifdef _WIN32
// A helper ended by an unhandled exception, by its code.
std::string helper_crashed_with(std::uint32_t exception_code);
#else
// A helper ended by a signal.
std::string helper_crashed(int signal);
#endif
std::string helper_exited(int exit_code);
// A helper stopped by its sandbox: what it decoded tried what no photo
// needs (to open a file, reach the network, start a program).
std::string helper_refused();
std::string helper_deadline(long long seconds);
std::string helper_answer_unreadable();

// The main window's and the progress dialog's own texts, in UTF-8; %1,
// %2 and %3 stand for the values that Qt's arg() puts in.
extern const char* const kWindowTitle;
extern const char* const kSourceGroup;
extern const char* const kNamesGroup;
extern const char* const kDestinationGroup;
extern const char* const kReductionGroup;
extern const char* const kChooseFolderButton;
extern const char* const kReduceCheck;
extern const char* const kPercentMode;
extern const char* const kPercentUnit;
extern const char* const kPixelMode;
extern const char* const kPixelUnit;
extern const char* const kRunButton;
extern const char* const kQuitButton;
extern const char* const kChooseSourceTitle;
extern const char* const kChooseDestinationTitle;
extern const char* const kProgressTitle;
extern const char* const kProgressHeading;
extern const char* const kPreparing;
extern const char* const kCancelButton;
extern const char* const kScanning;
extern const char* const kProcessing;
extern const char* const kCancelling;
extern const char* const kWaitingForShare;
extern const char* const kWritingReport;
extern const char* const kStopWaiting;
extern const char* const kSaveReportElsewhere;
extern const char* const kSaveReportTitle;
extern const char* const kReportNotSavedTitle;
extern const char* const kReportNotSaved;
extern const char* const kSessionEndWaits;

}  // namespace orvanta::app_messages
