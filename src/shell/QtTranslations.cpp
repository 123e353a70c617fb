#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lorvane::shell {

void useChineseLocale() {
    // Qt takes the system locale's date formats from LC_ALL, else LC_TIME; only Qt's view of
    // the time category changes here, nothing the C library formats for the user.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        if (qEnvironmentVariableIsEmpty("LANG")) qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "zh_CN.UTF-8");
    // File types come from the MIME database in the default locale's language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

bool installChineseTranslations(QCoreApplication& app) {
    // The translator lives as long as the application that uses it.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace lorvane::shell
