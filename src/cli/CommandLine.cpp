/*
 * Shared parts of the headless commands. parseArguments splits argv into option values, flags and
 * positional arguments, then pathProblem checks the file names among them. Further helpers settle
 * where output lands, which folder a folder command reads and whether two paths meet in one file.
 * finishCommand runs a command's work on a new Application, saves and closes the workbook the work
 * hands back, prints the written paths and turns the outcome into an exit status.
 */
#include "cli/CommandLine.h"

#include "runs/RunProgress.h"

#include <iostream>
#include <string_view>

#include "automation/Application.h"
#include "automation/Constants.h"
#include "automation/CreateObject.h"
#include "automation/Workbook.h"
#include "runs/RunProgress.h"
#include "runs/RunTimer.h"
#include "runs/UiService.h"
#include "spreadsheet/WorkbookFile.h"
#include "base/Utf8.h"

namespace lorvane::cli {

namespace fs = std::filesystem;

namespace {

// Options whose value names a file.
const char* const kPathOptions[] = {"--output", "--book2"};

// An empty file name would end the program in the file system library, and an output that is a
// folder would be written as a hidden ".xlsx" in it: both are mistakes in the arguments.
std::optional<std::string> pathProblem(const Arguments& args) {
    // Checked in this order: empty positional names, then empty file options, then --output as a
    // path.
    for (const std::string& p : args.positional)
        if (p.empty()) return std::string("给出的文件名是空的，请给出要处理的文件或文件夹。");
    for (const char* option : kPathOptions)
        if (auto it = args.values.find(option); it != args.values.end() && it->second.empty())
            return std::string(option) + " 的文件名是空的，请给出文件名。";
    if (auto it = args.values.find("--output"); it != args.values.end()) return outputPathProblem(it->second);
    return std::nullopt;
}

}  // namespace

bool Arguments::take(const std::string& option, std::string& into) const {
    auto it = values.find(option);
    // When the option is absent, into is left as it was.
    if (it == values.end()) return false;
    into = it->second;
    return true;
}

std::optional<std::string> parseArguments(int argc, char** argv, const std::set<std::string>& valueOptions,
                                          const std::set<std::string>& flagOptions, Arguments& out,
                                          std::size_t maxPositional) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        // Only arguments that begin with "--" are split, at the first '=': "--sheet=a=b" gives
        // "--sheet" with value "a=b".
        if (arg.rfind("--", 0) == 0)
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
        if (valueOptions.count(arg)) {
            // Giving an option twice keeps the later value.
            if (inlineValue) out.values[arg] = *inlineValue;
            else if (i + 1 < argc) out.values[arg] = argv[++i];
            else return "选项 " + arg + " 缺少取值。";
        } else if (flagOptions.count(arg) && !inlineValue) {
            // A flag written with "=value" goes past this branch and is reported as unknown,
            // echoing the whole argument as typed.
            out.flags.insert(arg);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "不认识的选项：" + echoedText(argv[i]) + "。";
        } else if (out.positional.size() < maxPositional) {
            out.positional.push_back(arg);
        } else {
            // Arguments past maxPositional are refused, not dropped.
            return "多余的参数：" + echoedText(arg) + "。";
        }
    }
    return pathProblem(out);
}

std::optional<std::string> outputPathProblem(const std::string& output) {
    if (output.empty()) return std::string("输出文件名是空的，请给出结果文件的名称。");
    // filename() is empty for "dir/" and is "." or ".." for those names, so these are caught
    // without asking the file system.
    const fs::path name = fs::path(output).filename();
    std::error_code ec;
    // An error from is_directory counts as not a folder.
    if (name.empty() || name == "." || name == ".." || fs::is_directory(output, ec))
        return "输出文件“" + output + "”是一个文件夹，请给出结果文件的名称（如“" +
               (fs::path(output) / "结果.xlsx").lexically_normal().string() + "”）。";
    return std::nullopt;
}

bool wantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") return true;
    return false;
}

fs::path savedXlsxPath(const std::string& output) {
    // Relative outputs are resolved against the current directory.
    fs::path p = fs::absolute(output).lexically_normal();
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // The extension is compared in lower case: "a.XLSX" stays as it is, "a.xls" becomes
    // "a.xls.xlsx" and "report" becomes "report.xlsx".
    if (ext != ".xlsx") p += ".xlsx";
    return p;
}

std::optional<std::string> folderArgument(const std::string& argument, FolderArgument& out) {
    std::error_code ec;
    out.given = fs::absolute(argument, ec);
    if (argument.empty() || ec) return std::string("给出的文件夹名是空的，请给出要处理的文件夹。");
    out.isFolder = fs::is_directory(out.given, ec);
    // For a file argument, the folder is the one that holds it.
    out.folder = out.isFolder ? out.given : out.given.parent_path();
    if (out.isFolder) return std::nullopt;
    // A missing path is reported here; any other path that is not a folder is judged by
    // sheet::unreadableWorkbookPath.
    if (fs::status(out.given, ec).type() == fs::file_type::not_found) return "找不到文件夹或文件“" + out.given.string() + "”。";
    if (auto error = sheet::unreadableWorkbookPath(out.given.string())) return error->description();
    return std::nullopt;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // equivalent needs both files to exist; for an output not yet written, the paths are compared
    // through weakly_canonical, which resolves only the part that exists.
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

int finishCommand(runs::UiService& ui, const std::string& operation, const std::string& output,
                  const std::function<CommandResult(Application&)>& work) {
    // The timer starts before the application is created, so the reported time includes that
    // creation.
    runs::RunTimer timer(ui);
    try {
        auto app = CreateObjectAs<Application>("Excel.Application");
        CommandResult result = work(*app);
        if (!result.outcome.ok()) {
            ui.inform(result.outcome.message);
            // A cancelled run gets 130; any other refusal or failure gets 1.
            return result.outcome.status == runs::RunOutcome::Status::Cancelled ? kCancelledStatus : 1;
        }
        if (result.toSave) {
            runs::RunProgress(&ui).writing(output);
            result.toSave->SaveAs(output, xlOpenXMLWorkbook, xlNoChange);
            // The saved workbook's path replaces whatever the work listed in made.
            result.outcome.made.assign(1, result.toSave->FullName());
            // Closed without saving, since SaveAs has just written it.
            result.toSave->Close(false);
        }
        app->Quit();
        // Only the written paths go to standard output, one per line; all messages go through ui.
        for (const auto& path : result.outcome.made) std::cout << path << '\n';
        if (result.outcome.note.empty()) timer.report(operation + "完成，运行总时间：");
        else ui.inform(timer.reportText(operation + "完成，运行总时间：") + "\n\n" + result.outcome.note);
        return 0;
    } catch (const std::exception& e) {
        // runs::stopStatus tells a Ctrl+C stop apart from other errors, which take the generic
        // message and status 1 below.
        if (runs::stopStatus(e) == runs::RunOutcome::Status::Cancelled) {
            ui.inform("已取消" + operation + "，没有写入任何文件。");
            return kCancelledStatus;
        }
        ui.inform(operation + "没有完成：" + runs::errorText(e));
        return 1;
    }
}

}  // namespace lorvane::cli
