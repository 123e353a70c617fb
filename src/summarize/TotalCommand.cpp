/*
 * Runs the totalling from the command line. It turns the options into the same TotalsTexts the
 * window fills in, with the same type and footer labels. It refuses an output folder that is the
 * data folder, then inside cli::finishCommand opens one workbook to name the sheet and measure the
 * rows. After checkTotals and measureTotals accept the request, that workbook is closed and
 * totalBooks reads every file of the folder.
 */
#include "summarize/TotalCommand.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "automation/Application.h"
#include "automation/Conversions.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "cli/CommandLine.h"
#include "runs/ColumnRef.h"
#include "runs/ConsoleUi.h"
#include "runs/FolderListing.h"
#include "summarize/TotalBooks.h"

namespace lorvane::summarize {

namespace fs = std::filesystem;

// This text serves both as the help output and as the tail of every usage error.
const char* totalCommandHelp() {
    return "合计：\n"
           "  lorvane total-books 文件或文件夹 --sheet-number N --title-rows N\n"
           "                      (--columns 开始列:结束列 | --column 列 | --cells 单元格[,单元格...])\n"
           "                      [--footer-rows N] [--max-rows N] --output 结果.xlsx\n"
           "      把文件夹（给出文件时为它所在的文件夹）中各工作薄第 N 个工作表的同一区域逐格相加，写进第一个\n"
           "      工作薄这个工作表的副本（名为“工作表名(汇总表)”），保存为 --output（不能在被合计的文件夹里）。\n"
           "      给出的文件（给出文件夹时为其中第一个工作薄）用来确定工作表名和数据的最后一行。\n"
           "  --columns       单元格区域：开始列和结束列，列号或列字母，如 C:E 或 3:5\n"
           "  --column        指定某一列：一列，如 D 或 4\n"
           "  --cells         指定单元格：一个或多个单元格，用逗号隔开，如 D3,D6\n"
           "  --max-rows      最大行数（含表底文字行），不填时按前 5 列（或到开始列）最后有内容的行确定\n"
           "  --footer-rows   表格底部的表底文字行数，不参与合计\n";
}

namespace {

int totalsUsage(const std::string& problem) { return cli::usage(problem, totalCommandHelp()); }

}  // namespace

int runTotalCommand(int argc, char** argv) {
    if (cli::wantsHelp(argc, argv)) return cli::showHelp(totalCommandHelp());
    cli::Arguments args;
    // Only the listed options are accepted. Any other option makes parseArguments return a
    // problem.
    if (auto problem = cli::parseArguments(argc, argv,
                                           {"--sheet-number", "--title-rows", "--columns", "--column", "--cells",
                                            "--footer-rows", "--max-rows", "--output"},
                                           {}, args))
        return totalsUsage(*problem);
    TotalsTexts texts;
    std::string output;
    if (args.positional.empty()) return totalsUsage("缺少要合计的文件夹（或其中任意一个工作薄文件）。");
    if (!args.take("--sheet-number", texts.sheetNumber)) return totalsUsage("缺少 --sheet-number（要合计第几个工作表）。");
    if (!args.take("--title-rows", texts.titleRows)) return totalsUsage("缺少 --title-rows（标题行数）。");
    if (!args.take("--output", output)) return totalsUsage("缺少 --output（结果工作薄）。");
    // The booleans add up as integers, so exactly one of the three region options must be given.
    const int kinds = args.has("--columns") + args.has("--column") + args.has("--cells");
    if (kinds != 1) return totalsUsage("请给出 --columns、--column、--cells 三者之一（要合计的区域）。");
    if (std::string range; args.take("--columns", range)) {
        // "C:E" is split into the start and end entries, which checkTotals then checks like the
        // window's two position boxes.
        if (!runs::splitColumnRange(range, texts.position1, texts.position2))
            return totalsUsage("--columns 的写法是 开始列:结束列，如 C:E。");
        texts.totalType = "单元格区域";
    } else if (args.take("--column", texts.position1)) {
        texts.totalType = "指定某一列";
    } else {
        // The result of take is not checked because `kinds` already proved --cells is present.
        args.take("--cells", texts.position1);
        texts.totalType = "指定单元格";
    }
    // The footer counts as "是" only when --footer-rows is given, since checkTotals requires its
    // number only then.
    texts.footer = args.take("--footer-rows", texts.footerRows) ? "是" : "否";
    // When --max-rows is absent, the text stays empty and checkTotals leaves maxRows at 0, so the
    // last row is found by scanning.
    args.take("--max-rows", texts.maxRows);

    runs::ConsoleUi ui;
    cli::FolderArgument read;
    // A file given on the command line is resolved to its folder. `given` keeps the file itself.
    if (auto problem = cli::folderArgument(args.positional.front(), read)) {
        ui.inform(*problem);
        return 1;
    }
    const fs::path &given = read.given, &folder = read.folder;
    const bool isFolder = read.isFolder;
    // The data folder is compared with the folder the output will actually be saved in, not with
    // the text as typed.
    if (cli::sameFile(cli::savedXlsxPath(output).parent_path(), folder)) {
        ui.inform("结果工作薄不能保存在被合计的文件夹“" + folder.string() + "”里：它会在下一次合计时被当作数据读入。请换一个 --output。");
        return 1;
    }
    return cli::finishCommand(ui, "合计", output, [&](Application& app, runs::RunProgress& progress) {
        cli::CommandResult r;
        const std::vector<std::string> files = runs::listFolder(folder.string());
        if (files.empty()) {
            r.outcome = runs::RunOutcome::refused("文件夹“" + folder.string() + "”中没有表格文件。没有写入任何文件。");
            return r;
        }
        // The measured workbook names the sheet and gives the last row, as the chosen one in the window.
        // Read as an input: only the chosen sheet is parsed, and only when the last row is looked for.
        // In a folder it is the first of the files the run reads: the reading threads start on them
        // now, and the run joins them.
        const double n = convert::leadingValue(texts.sheetNumber);
        std::optional<Workbooks::ReadingAhead> ahead;
        // Read-ahead starts only for a folder and a whole sheet number of at least 1. Any other
        // number starts nothing and is refused by checkTotals.
        if (isFolder && n >= 1 && n == static_cast<int>(n)) ahead.emplace(app.Workbooks().ReadAhead(files, static_cast<int>(n)));
        // The given file is measured, or for a folder the first listed file.
        Workbook* measured = app.Workbooks().OpenInput(isFolder ? files.front() : given.string());
        Sheets& sheets = measured->Worksheets();
        // The name is taken only when the number names an existing sheet. Otherwise checkTotals
        // refuses the number before the name matters.
        if (n >= 1 && n <= sheets.Count() && n == static_cast<int>(n)) texts.sheetName = sheets(static_cast<int>(n))->Name();
        TotalsRequest request;
        std::optional<std::string> refusal;
        if (auto m = checkTotals(texts, sheets.Count(), request)) refusal = m->message;
        else refusal = measureTotals(*sheets(request.sheetNumber), request);
        // The measured workbook is closed before the run, because for a folder totalBooks opens it
        // again as the first file.
        measured->Close(false);
        if (refusal)
            return cli::CommandResult::refused(*refusal);
        r.outcome = totalBooks(request, app, files, r.toSave, &progress);
        return r;
    });
}

}  // namespace lorvane::summarize
