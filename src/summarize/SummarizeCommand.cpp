/*
 * Command-line entry for both summarize commands. runSummarizeCommand sends "summarize-books" to
 * its own handler and handles summarize-sheets itself. Each handler parses its options into the
 * same request structs the windows fill, turning flags into the "是"/"否" texts those requests hold,
 * and answers a missing or contradictory option with the usage text. It refuses an output that
 * cli::sameFile matches to the source file or folder before any workbook is opened. The work
 * itself is handed to cli::finishCommand as a lambda that runs the summary and returns the
 * workbook to save.
 */
#include "summarize/SummarizeCommand.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "automation/Application.h"
#include "automation/Constants.h"
#include "automation/CreateObject.h"
#include "automation/Workbook.h"
#include "base/Utf8.h"
#include "cli/CommandLine.h"
#include "runs/ConsoleUi.h"
#include "runs/FolderListing.h"
#include "summarize/SummarizeBooks.h"
#include "summarize/SummarizeSheets.h"

namespace lorvane::summarize {

namespace fs = std::filesystem;

// Shown for --help and under every usage error; each option it lists fills one field of a request
// that the windows also fill.
const char* summarizeCommandHelp() {
    return "汇总：\n"
           "  lorvane summarize-sheets 文件 --title-rows N [--summary-sheet 名称] [--replace]\n"
           "                           [--footer-rows N [--keep-footer]] [--max-columns N] [--key 列]\n"
           "                           [--add-source sheet] --output 结果.xlsx\n"
           "      把工作薄中各工作表标题行以下的数据按工作表顺序汇总到一张汇总表（默认“汇总表”），结果另存为\n"
           "      --output（源文件不会被改写）。--replace：工作薄中已有这张汇总表，用新的替换它。\n"
           "  lorvane summarize-books 文件或文件夹 --sheet-number N [--title-rows N] [--footer-rows N [--keep-footer]]\n"
           "                          [--max-columns N] [--key 列] [--add-source book|sheet|both]\n"
           "                          [--by-header] --output 结果.xlsx\n"
           "      把文件夹（给出文件时为它所在的文件夹）中各工作薄第 N 个工作表的数据汇总到新工作薄的“汇总表”，\n"
           "      保存为 --output（不能在被汇总的文件夹里）。\n"
           "  --key           依据列：列号（如 3）或大写列字母（如 C），按这一列最后有内容的行确定数据的最后一行\n"
           "  --max-columns   最大列数，不填时按标题行自动查找\n"
           "  --add-source    在数据前面加来源列：book 为“来源工作簿”（文件名，不含扩展名），sheet 为“来源工作表”，\n"
           "                  both 两列都加\n"
           "  --by-header     按标题对齐列：按标题行最后一行的文字（去掉首尾空格）对齐各工作薄的列，结果为第一个工作薄\n"
           "                  的列再加其他工作薄新增的列，缺少的列留空，完成时列出缺少或新增列的工作薄\n"
           "  --footer-rows   表格底部的表底文字行数；--keep-footer 在汇总表下保留第一个有数据的表的表底文字\n";
}

namespace {

// The layout options both commands take, into the request.
std::optional<std::string> takeLayout(const cli::Arguments& args, runs::TableLayoutTexts& r) {
    // Whether --footer-rows was given sets the footer flag, so --keep-footer without it is refused
    // instead of being dropped without a word.
    bool footerGiven = args.take("--footer-rows", r.footerRows);
    if (args.has("--keep-footer") && !footerGiven) return std::string("--keep-footer 要与 --footer-rows 一起使用。");
    r.footerFlag = footerGiven ? "是" : "否";
    r.keep = args.has("--keep-footer") ? "是" : "否";
    // --max-columns and --key are optional; when absent, their request texts are left as they are
    // and the layout conversion decides.
    args.take("--max-columns", r.maxColumns);
    args.take("--key", r.keyColumn);
    return std::nullopt;
}

// --add-source as the item of 添加来源列; `bookToo` when the workbook's name may be asked for.
std::optional<std::string> takeAddSource(const cli::Arguments& args, bool bookToo, std::string& out) {
    std::string value;
    if (!args.take("--add-source", value)) return std::nullopt;
    if (value == "sheet") out = kSourceSheet;
    else if (bookToo && value == "book") out = kSourceBook;
    else if (bookToo && value == "both") out = kSourceBoth;
    else return "--add-source 只能是 " + std::string(bookToo ? "book、sheet 或 both" : "sheet") + "，不能是“" + echoedText(value) + "”。";
    return std::nullopt;
}

int usage(const std::string& problem) { return cli::usage(problem, summarizeCommandHelp()); }

int runSummarizeBooksCommand(int argc, char** argv) {
    cli::Arguments args;
    if (auto problem = cli::parseArguments(argc, argv, {"--sheet-number", "--title-rows", "--footer-rows", "--max-columns", "--key", "--output", "--add-source"},
                                           {"--keep-footer", "--by-header"}, args))
        return usage(*problem);
    SummarizeBooksRequest request;
    std::string output;
    if (args.positional.empty()) return usage("缺少要汇总的文件夹（或其中任意一个工作薄文件）。");
    if (!args.take("--sheet-number", request.sheetNumber)) return usage("缺少 --sheet-number（要汇总第几个工作表）。");
    if (!args.take("--output", output)) return usage("缺少 --output（结果工作薄）。");
    // No title rows unless --title-rows is given, unlike summarize-sheets, where the option is
    // required.
    request.titleRows = "0";
    args.take("--title-rows", request.titleRows);
    if (auto problem = takeLayout(args, request)) return usage(*problem);
    if (auto problem = takeAddSource(args, true, request.addSource)) return usage(*problem);
    request.byHeader = args.has("--by-header") ? "是" : "否";

    runs::ConsoleUi ui;
    cli::FolderArgument read;
    // The positional argument may be the folder or any file in it; either way read.folder is the
    // folder whose workbooks are summarized.
    if (auto problem = cli::folderArgument(args.positional.front(), read)) {
        ui.inform(*problem);
        return 1;
    }
    const fs::path& folder = read.folder;
    fs::path target = cli::savedXlsxPath(output);
    // The result may not be written into the summarized folder, because the next run would list it
    // as one more workbook to read.
    if (cli::sameFile(target.parent_path(), folder)) {
        ui.inform("结果工作薄不能保存在被汇总的文件夹“" + folder.string() + "”里：它会在下一次汇总时被当作数据读入。请换一个 --output。");
        return 1;
    }
    SummarizeBooksSettings settings;
    // No workbook is open at this point, so 0 is passed as the chosen workbook's sheet count and
    // the sheet number is not checked against it.
    if (auto refusal = checkSummarizeBooks(request, 0, settings)) {
        ui.inform(*refusal);
        return 1;
    }
    return cli::finishCommand(ui, "汇总", output, [&](Application& app, runs::RunProgress& progress) {
        cli::CommandResult r;
        // The folder is listed only when finishCommand runs the lambda; summarizeBooks reports
        // each file through `progress` and leaves the new workbook in r.toSave.
        r.outcome = summarizeBooks(settings, app, runs::listFolder(folder.string()), r.toSave, &progress);
        return r;
    });
}

}  // namespace

int runSummarizeCommand(int argc, char** argv) {
    if (cli::wantsHelp(argc, argv)) return cli::showHelp(summarizeCommandHelp());
    // argv[0] is the subcommand name here, so one function can serve both commands.
    if (std::string_view(argv[0]) == "summarize-books") return runSummarizeBooksCommand(argc, argv);
    cli::Arguments args;
    if (auto problem = cli::parseArguments(argc, argv, {"--title-rows", "--summary-sheet", "--footer-rows", "--max-columns", "--key", "--output", "--add-source"},
                                           {"--replace", "--keep-footer"}, args))
        return usage(*problem);
    SummarizeSheetsRequest request;
    std::string output;
    if (args.positional.empty()) return usage("缺少要汇总的工作薄文件。");
    if (!args.take("--title-rows", request.titleRows)) return usage("缺少 --title-rows（标题行数）。");
    if (!args.take("--output", output)) return usage("缺少 --output（结果工作薄）。");
    request.summaryName = "汇总表";
    args.take("--summary-sheet", request.summaryName);
    request.exists = args.has("--replace") ? "是" : "否";
    if (auto problem = takeLayout(args, request)) return usage(*problem);
    if (auto problem = takeAddSource(args, false, request.addSource)) return usage(*problem);

    const std::string& file = args.positional.front();
    runs::ConsoleUi ui;
    // The summary sheet is added to the opened source workbook, which is then handed back as
    // toSave; this check keeps that save from landing on the source file itself.
    if (cli::sameFile(cli::savedXlsxPath(output), fs::absolute(file))) {
        ui.inform("结果工作薄不能保存在源文件“" + file + "”上：源文件不会被改写，请换一个 --output。");
        return 1;
    }
    return cli::finishCommand(ui, "汇总", output, [&](Application& app, runs::RunProgress& progress) {
        cli::CommandResult r;
        // Opened inside the lambda so it belongs to the Application that finishCommand provides; a
        // plan refusal returns before any sheet is added or deleted.
        Workbook* source = app.Workbooks().Open(file);
        r.toSave = source;
        SummarizeSheetsPlan plan;
        if (auto refusal = planSummarizeSheets(request, *source, plan))
            return cli::CommandResult::refused(*refusal);
        r.outcome = summarizeSheets(plan, app, *source, &progress);
        return r;
    });
}

}  // namespace lorvane::summarize
