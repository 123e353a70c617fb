#include "cli/ConvertCommand.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "spreadsheet/EngineError.h"
#include "base/Interruption.h"
#include "cli/CommandLine.h"
#include "runs/ConsoleUi.h"
#include "runs/RunOutcome.h"
#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/calc/Calculation.h"

namespace lorvane::cli {

namespace fs = std::filesystem;

namespace {

// What makes the two paths unusable before anything is read: an empty name, an output that is
// a folder, or the source itself as the output (by any path to it), which is never written.
std::optional<std::string> convertPathProblem(const std::string& in, const std::string& out) {
    if (in.empty()) return std::string("输入文件名是空的，请给出要转换的工作簿文件。");
    if (auto problem = outputPathProblem(out)) return problem;
    if (sameFile(fs::absolute(in), fs::absolute(out)))
        return "输出文件不能是输入文件“" + in + "”：源文件不会被改写，请换一个输出文件。";
    return std::nullopt;
}

}  // namespace

int runConvertCommand(int argc, char** argv) {
    // --recalculate: every formula calculated anew before saving, whatever the file's cached results.
    const bool recalculate = argc == 4 && std::string(argv[1]) == "--recalculate";
    if (argc != 3 && !recalculate) {
        std::cerr << "用法：lorvane convert [--recalculate] 输入文件 输出文件\n"
                     "打开输入的工作簿（.xlsx、.xlsm、.xls），另存为输出文件（按扩展名保存为 .xlsx、.xlsm 或 .xls）。\n"
                     "--recalculate 在保存前重新计算所有公式。\n";
        return 2;
    }
    std::string in = argv[recalculate ? 2 : 1], out = argv[recalculate ? 3 : 2];
    if (auto problem = convertPathProblem(in, out)) {
        std::cerr << *problem << '\n';
        return 1;
    }
    runs::ConsoleUi ui;  // Ctrl+C stops as in every command: before writing, LibreOffice ended
    try {
        auto book = sheet::readWorkbookFile(in);
        if (stopRequested()) throw StopRequested();
        auto& calculation = sheet::calc::calculationOf(*book);
        const auto figures = recalculate ? calculation.calculateAll() : calculation.calculate();
        if (figures.uncalculable)
            std::cerr << "有 " << figures.uncalculable << " 个公式无法在这里计算，打开到电子表格程序时才会计算。\n";
        sheet::writeWorkbookFile(*book, out, sheet::formatForPath(out));
        return 0;
    } catch (const StopRequested&) {
        std::cerr << "已取消转换，没有写入任何文件。\n";
        return kCancelledStatus;
    } catch (const sheet::EngineError& e) {
        std::cerr << e.description() << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "内存不足，无法完成转换。\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "转换失败：" << runs::errorText(e) << '\n';
        return 1;
    }
}

}  // namespace lorvane::cli
