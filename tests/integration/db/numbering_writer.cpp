// A second program writing entry tickets through a Firebird server, for the numbering test:
// connects, says "ready", waits for a line on its input so that all writers start together,
// then writes COUNT documents of TYPE and prints "number id" for each one it was given.
// The server is named by the same environment as the server suite.
//   db_numbering_writer TYPE COUNT PLATE_PREFIX

#include "park/document_writer.h"
#include "platform/db/database.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: db_numbering_writer TYPE COUNT PLATE_PREFIX\n";
        return 2;
    }
    const int type = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    try {
        db::ConnectParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = qEnvironmentVariableIntValue("ORNIS_FB_SERVER_PORT");
        p.file = qEnvironmentVariable("ORNIS_FB_SERVER_FILE");
        p.password = qEnvironmentVariable("ORNIS_FB_SERVER_PASSWORD");
        auto conn = db::Connection::open(p);
        std::cout << "ready" << std::endl;
        std::string go;
        if (!std::getline(std::cin, go)) return 3;

        park::documents::EntryDocument e;
        e.type = type;
        e.customer = 1;
        e.item = {1, "PARK-IN", "Είσοδος στάθμευσης", 24, 1, "Ώρες"};
        for (int i = 0; i < count; ++i) {
            e.plate = prefix + QString::number(i);
            const auto written = park::documents::write_entry(*conn, e);
            if (!written) {
                std::cerr << "document type " << type << " is missing\n";
                return 1;
            }
            std::cout << written->number << ' ' << written->id << '\n';
        }
        std::cout.flush();
        return 0;
    } catch (const std::exception& ex) {
        std::cerr << "writer " << prefix.toStdString() << ": " << ex.what() << '\n';
        return 1;
    }
}
