// Logs calls for the process tests: reads commands from stdin and answers each with "ok".
//   log <number> [name]   writes a call line
//   burst <prefix> <n>    writes n calls numbered <prefix>0 .. <prefix>(n-1)
#include "calls/call_log.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    calls::CallLog log;
    log.set_folder(args.at(1));
    log.set_alias(args.at(2));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QString command;
    while (in.readLineInto(&command)) {
        const QStringList words = command.split(u' ');
        if (words.value(0) == QLatin1String("log")) {
            log.writelog(words.value(1), words.mid(2).join(u' '));
        } else if (words.value(0) == QLatin1String("burst")) {
            for (int i = 0; i < words.value(2).toInt(); ++i)
                log.writelog(words.value(1) + QString::number(i), QString());
        }
        out << "ok" << Qt::endl;
    }
    return 0;
}
