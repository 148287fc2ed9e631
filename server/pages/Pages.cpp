#include "pages/Pages.h"

#include "common/Gzip.h"
#include "common/Text.h"
#include "http/BoundedServer.h"
#include "http/ClientAddress.h"
#include "pages/AccountQueries.h"
#include "pages/DeletionPage.h"
#include "pages/ImageRequests.h"
#include "pages/ImageTokens.h"
#include "pages/ListPrintPage.h"
#include "pages/Lookups.h"
#include "pages/MeasuredDistances.h"
#include "pages/Registration.h"
#include "pages/RegistrationPage.h"
#include "pages/TafQueries.h"
#include "pages/Upload.h"
#include "print/CardPrint.h"
#include "print/PrintedCards.h"
#include "storage/Auth.h"
#include "storage/Database.h"
#include "storage/EventCounter.h"
#include "storage/GenerationWatch.h"
#include "storage/ImageStore.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <pthread.h>
#include <thread>

namespace tafserver {
namespace {

constexpr std::size_t kMaxBody = 16 * 1024 * 1024; // four images as Base64, with room to spare
// One proposed image: the program sends it converted (540 pixels a side at most), so a few
// hundred KB as Base64; room for an uncompressed one.
constexpr std::size_t kMaxReplacementBody = 4 * 1024 * 1024;
constexpr std::size_t kMaxCardPrintBody = 256 * 1024; // the account and two packed fields
constexpr std::size_t kWorkers = 96; // slow clients are bounded per address, not by workers
constexpr const char *kRefusalHeader = "X-Tafserver-Rifiuto";
constexpr const char *kText = "text/plain; charset=UTF-8";
constexpr const char *kHtml = "text/html; charset=UTF-8";
constexpr const char *kOldCardAddressPage =
    "<!DOCTYPE html>\n<html lang=\"it\">\n<head><meta charset=\"utf-8\"><title>Scheda non "
    "disponibile</title></head>\n<body><h1>Scheda non disponibile a questo indirizzo</h1>\n<p>Le "
    "schede stampate non sono pubbliche: le apre soltanto il programma che le ha chieste. "
    "Aggiornare il programma all'ultima versione e stampare di nuovo la scheda.</p></body>\n"
    "</html>\n";
constexpr std::size_t kMaxFormBody = 8 * 1024;   // four short fields
constexpr std::size_t kMaxReportBody = 8 * 1024; // one printed card and the credentials

// Decided from the request line, before any of the body is read: a declared length over the
// page's own bound is refused at once.
std::size_t bodyLimit(std::string_view method, std::string_view path)
{
    if (method != "POST")
        return 0;
    if (path == "/registrazione.php" || path == "/cancellazione.php")
        return kMaxFormBody;
    if (path == "/stampate.php")
        return kMaxReportBody;
    if (path == "/sostituzione.php")
        return kMaxReplacementBody;
    if (path == "/upload.php" || path == "/stampe/stampa_lista.php")
        return kMaxBody;
    for (const CardPrintPage &page : kCardPrintPages)
        if (path.starts_with("/stampe/") && path.substr(8) == page.name)
            return kMaxCardPrintBody;
    return kMaxFormBody; // any other page: enough to be told that it does not exist
}

struct NamedQuery
{
    std::string_view name;
    QueryHandler handler;
};

constexpr NamedQuery kQueryPage[] = {
    {"Taf_Per_NComune", tafPerNComune},
    {"TAF_Per_PFFoglio", tafPerPfFoglio},
    {"TAF_Per_IntervalloFogli", tafPerIntervalloFogli},
    {"TAF_Per_Int_Attendibilita", tafPerIntAttendibilita},
    {"TAF_Per_Fogli_CComuni", tafPerFogliCComuni},
    {"TAF_Per_PF_Fogli_CComuni", tafPerPfFogliCComuni},
    {"Fogli_PerNComune", fogliPerNComune},
    {"PF_PerNComuneEFoglio", pfPerNComuneEFoglio},
    {"Attendibilita_PerNComune", attendibilitaPerNComune},
    {"Distanze_Misurate", distanzeMisurate},
    {"data_agg_taf", dataAggTaf},
    {"controlla_user", controllaUser},
    {"controlla_aggiornamenti", controllaAggiornamenti},
    {"download_img", downloadImg},
    {"gettone_richieste", gettoneRichieste},
};

constexpr NamedQuery kComuniPage[] = {
    {"codice_per_ncomune", codicePerNComune},
    {"ncomune_per_codice", nComunePerCodice},
};

template <std::size_t N>
QueryHandler findHandler(const NamedQuery (&table)[N], std::string_view name)
{
    for (const NamedQuery &q : table)
        if (q.name == name)
            return q.handler;
    return nullptr;
}

// One connection per worker thread, opened on its first request and again when the database
// server dropped it.
Database &threadDatabase(const std::string &path)
{
    thread_local std::unique_ptr<Database> db;
    if (!db || db->broken()) {
        db.reset();
        db = openDatabase(path);
    }
    return *db;
}

thread_local std::chrono::steady_clock::time_point t_requestStart;
thread_local std::string t_tipoquery;

std::string logStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return stamp;
}

void writeLogLine(std::string line)
{
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void logRequest(const httplib::Request &req, const httplib::Response &res)
{
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart)
            .count();
    // The query string carries passwords: only the page and the query name are logged, escaped.
    std::string line = logStamp() + " " + clientAddress(req) + " " + logField(req.method, 16) +
                       " " + logField(req.path);
    if (!t_tipoquery.empty())
        line += " tipoquery=" + logField(t_tipoquery, 64);
    char tail[96];
    // An answer sent from the cache has no body of its own, only its length.
    const std::size_t size = res.body.empty() ? res.content_length_ : res.body.size();
    std::snprintf(tail, sizeof tail, " %d %zu %.1fms", res.status, size, ms);
    line += tail;
    const std::string refusal = res.get_header_value(kRefusalHeader);
    if (!refusal.empty())
        line += " rifiuto: " + refusal;
    writeLogLine(std::move(line));
}

// Requests refused before they reached a page: no method or page worth trusting.
void logRefusal(const std::string &address, int status, const std::string &reason)
{
    writeLogLine(logStamp() + " " + address + " - - " + std::to_string(status) +
                 " rifiuto: " + reason);
}

void textAnswer(httplib::Response &res, int status, const std::string &message)
{
    res.status = status;
    res.set_content(message, kText);
}

// Packets and lists go compressed to a client that asks for it, an old client gets them as
// before; the library compresses text and pages itself, images are compressed already.
constexpr std::size_t kCompressFrom = 1024;

// A body the cache holds goes out from there: a whole comune is not copied per request.
void sendShared(httplib::Response &res, std::shared_ptr<const std::string> body,
                const std::string &contentType)
{
    const std::size_t size = body->size();
    res.set_content_provider(
        size, contentType,
        [body = std::move(body)](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            return sink.write(body->data() + offset, length);
        });
}

void sendAnswer(const httplib::Request &req, httplib::Response &res, Answer answer)
{
    res.status = answer.status;
    if (!answer.refusal.empty())
        res.set_header(kRefusalHeader, answer.refusal);
    const std::string &body = answer.sharedBody ? *answer.sharedBody : answer.body;
    const bool packet = answer.contentType.rfind("application/xml", 0) == 0;
    if (packet && body.size() >= kCompressFrom &&
        acceptsGzip(req.get_header_value("Accept-Encoding"))) {
        std::shared_ptr<const std::string> packed = answer.gzipBody;
        if (!packed)
            packed = std::make_shared<const std::string>(gzipped(body));
        if (!packed->empty()) {
            res.set_header("Content-Encoding", "gzip");
            res.set_header("Vary", "Accept-Encoding");
            return sendShared(res, std::move(packed), answer.contentType);
        }
    }
    if (answer.sharedBody)
        return sendShared(res, std::move(answer.sharedBody), answer.contentType);
    res.set_header("Content-Type", answer.contentType);
    res.body = std::move(answer.body); // packets run to a megabyte: no copy
}

template <std::size_t N>
void runQuery(const NamedQuery (&table)[N], const std::string &dbPath, const httplib::Request &req,
              httplib::Response &res, const std::string &base)
{
    const std::size_t mark = req.target.find('?');
    const auto params =
        parseQuery(mark == std::string::npos ? std::string_view{}
                                             : std::string_view(req.target).substr(mark + 1));
    if (!params)
        return textAnswer(res, 400,
                          "Richiesta malformata: parametri non decodificabili o ripetuti");
    const auto it = params->find("tipoquery");
    t_tipoquery = it == params->end() ? std::string() : it->second.substr(0, 64);
    const QueryHandler handler = findHandler(table, t_tipoquery);
    if (!handler)
        return textAnswer(res, 400, "tipoquery sconosciuta su questa pagina: " + t_tipoquery);
    QueryRequest request{threadDatabase(dbPath), *params, base, clientAddress(req)};
    sendAnswer(req, res, handler(request));
}

using FormPage =
    std::function<void(const FormFields &, const httplib::Request &, httplib::Response &)>;

// A multipart page: the parts go straight from the request's buffer into the fields, not first
// into a copy of the body and a copy of each part (a 16 MB upload was held three times over). A
// repeated part keeps its last value. A large part takes at once the room the rest of the
// body may need: grown by doubling, it would hold the old and new blocks together and leave
// half of the last one unused.
void postForm(httplib::Server &server, const std::string &path, FormPage page)
{
    server.Post(path, [page = std::move(page)](const httplib::Request &req, httplib::Response &res,
                                               const httplib::ContentReader &reader) {
        if (!req.is_multipart_form_data())
            return textAnswer(res, 400, "Richiesta non valida: attesi campi multipart/form-data");
        FormFields fields;
        std::string *part = nullptr;
        // The front checked it against the page's bound before the body was read.
        const std::size_t declared = std::stoull("0" + req.get_header_value("Content-Length"));
        const bool read = reader(
            [&](const httplib::MultipartFormData &head) {
                part = &fields[head.name];
                part->clear();
                return true;
            },
            [&](const char *data, std::size_t length) {
                if (part->size() + length > part->capacity() && part->size() >= 64 * 1024)
                    part->reserve(std::max(declared, part->size() + length));
                part->append(data, length);
                return true;
            });
        if (!read)
            return textAnswer(res, 400, "Richiesta non valida: parti del modulo malformate");
        page(fields, req, res);
    });
}

void htmlAnswer(httplib::Response &res, const std::string &html)
{
    res.status = 200;
    res.set_content(html, kHtml);
    // The pages need nothing from elsewhere: no scripts, no frames, forms only back here.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; "
                                              "form-action 'self'; frame-ancestors 'none'");
}

constexpr int kRegistrationAttempts = 30; // per client address and window
constexpr int kRegistrationsCreated = 5;

EventCounter &registrationAttempts()
{
    static EventCounter events("registrazione", std::chrono::hours(1));
    return events;
}

void submitRegistration(Database &db, const httplib::Request &req, httplib::Response &res)
{
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return textAnswer(res, 400,
                          "Richiesta non valida: attesi campi application/x-www-form-urlencoded");
    if (req.body.size() > kMaxFormBody)
        return textAnswer(res, 413, "Richiesta troppo grande");
    const auto form = parseUtf8Form(req.body);
    if (!form)
        return textAnswer(res, 400, "Richiesta malformata: campi non decodificabili o ripetuti");
    EventCounter &recent = registrationAttempts();
    const std::string attempts = "t:" + clientAddress(req);
    const std::string created = "c:" + clientAddress(req);
    if (recent.count(db, attempts) >= kRegistrationAttempts ||
        recent.count(db, created) >= kRegistrationsCreated)
        return textAnswer(res, 429,
                          "Troppe richieste di registrazione da questo indirizzo: riprovare piu' "
                          "tardi");
    recent.add(db, attempts);
    const RegistrationFields fields = registrationFields(*form);
    const RegistrationErrors errors = registerUser(db, fields);
    if (!errors.any())
        recent.add(db, created);
    htmlAnswer(res,
               errors.any() ? registrationFormPage(fields, errors) : registrationDonePage(fields));
}

std::string imageContentType(const std::string &path)
{
    const std::string extension = path.substr(path.rfind('.') + 1);
    if (extension == "jpg")
        return "image/jpeg";
    if (extension == "tif")
        return "image/tiff";
    return "image/" + extension; // png, gif, bmp
}

void serveSignedImage(const std::filesystem::path &root, const httplib::Request &req,
                      httplib::Response &res)
{
    const auto stored =
        verifiedImagePath(req.matches[1].str(), req.matches[2].str(), req.matches[3].str());
    if (!stored)
        return textAnswer(res, 403,
                          "Indirizzo dell'immagine scaduto o non valido: riaprire la "
                          "scheda del punto");
    std::ifstream file(root / *stored, std::ios::binary);
    if (!file)
        return textAnswer(res, 404, "Pagina inesistente");
    res.status = 200;
    res.set_content(std::string(std::istreambuf_iterator<char>(file), {}),
                    imageContentType(*stored).c_str());
}

void setupPages(httplib::Server &server, const ServeOptions &options)
{
    const std::string db = options.database;
    const std::filesystem::path root = options.root;
    const std::string base = options.publicBase;
    server.Get("/query.php", [db, base](const httplib::Request &req, httplib::Response &res) {
        runQuery(kQueryPage, db, req, res, base);
    });
    server.Get("/comuni.php", [db, base](const httplib::Request &req, httplib::Response &res) {
        runQuery(kComuniPage, db, req, res, base);
    });
    postForm(
        server, "/upload.php",
        [db, root](const FormFields &form, const httplib::Request &req, httplib::Response &res) {
            textAnswer(res, 200, uploadImages(threadDatabase(db), root, form, clientAddress(req)));
        });
    postForm(server, "/stampate.php",
             [db](const FormFields &form, const httplib::Request &req, httplib::Response &res) {
                 const std::string message =
                     recordPrintedCard(threadDatabase(db), form, clientAddress(req));
                 textAnswer(res, message.empty() ? 200 : 400, message);
             });
    server.Get("/registrazione.php", [](const httplib::Request &, httplib::Response &res) {
        htmlAnswer(res, registrationFormPage());
    });
    server.Post("/registrazione.php", [db](const httplib::Request &req, httplib::Response &res) {
        submitRegistration(threadDatabase(db), req, res);
    });
    for (const CardPrintPage &page : kCardPrintPages) {
        postForm(server, "/stampe/" + std::string(page.name),
                 [db, root, page](const FormFields &form, const httplib::Request &req,
                                  httplib::Response &res) {
                     textAnswer(
                         res, 200,
                         printCard(threadDatabase(db), root, page, form, clientAddress(req)));
                 });
    }
    postForm(
        server, "/sostituzione.php",
        [db, root](const FormFields &form, const httplib::Request &req, httplib::Response &res) {
            textAnswer(res, 200,
                       fileReplacementRequest(threadDatabase(db), root, form, clientAddress(req)));
        });
    const auto deletionAnswer = [](httplib::Response &res, const PageAnswer &answer) {
        answer.html ? htmlAnswer(res, answer.body) : textAnswer(res, answer.status, answer.body);
    };
    server.Get("/cancellazione.php", [db, deletionAnswer](const httplib::Request &req,
                                                          httplib::Response &res) {
        const std::size_t mark = req.target.find('?');
        deletionAnswer(res, deletionRequestGet(threadDatabase(db),
                                               mark == std::string::npos
                                                   ? std::string_view{}
                                                   : std::string_view(req.target).substr(mark + 1),
                                               clientAddress(req)));
    });
    server.Post("/cancellazione.php",
                [db, root, deletionAnswer](const httplib::Request &req, httplib::Response &res) {
                    deletionAnswer(res, deletionRequestPost(threadDatabase(db), root,
                                                            req.get_header_value("Content-Type"),
                                                            req.body, clientAddress(req)));
                });
    // Images only by the signed addresses of download_img answers.
    std::filesystem::create_directories(root / "immagini");
    server.Get(kSignedImageRoute, [root](const httplib::Request &req, httplib::Response &res) {
        serveSignedImage(root, req, res);
    });
    std::filesystem::create_directories(root / "aggiornamenti");
    server.set_mount_point("/aggiornamenti", (root / "aggiornamenti").string());
    server.Get("/stampe/scheda.php",
               [db, root](const httplib::Request &req, httplib::Response &res) {
                   const std::size_t mark = req.target.find('?');
                   const PrintedCardAnswer answer = printedCardGet(
                       threadDatabase(db), root,
                       mark == std::string::npos ? std::string_view{}
                                                 : std::string_view(req.target).substr(mark + 1),
                       clientAddress(req));
                   res.status = answer.status;
                   res.set_content(answer.body, answer.contentType.c_str());
               });
    // An older program opens the printed card at its public address, which no longer exists.
    server.Get(R"(/stampe/[^/]+)", [](const httplib::Request &, httplib::Response &res) {
        res.status = 410;
        res.set_content(kOldCardAddressPage, kHtml);
    });
    postForm(server, "/stampe/stampa_lista.php",
             [db](const FormFields &form, const httplib::Request &req, httplib::Response &res) {
                 htmlAnswer(res, listPrintAnswer(threadDatabase(db), form, clientAddress(req),
                                                 clientStillConnected));
             });
}

void setupLimitsAndLogging(httplib::Server &server)
{
    server.set_payload_max_length(kMaxBody);
    // A slow client holds a worker until its request's deadline (ServeOptions::limits), and an
    // address holds only a few: enough workers for several such addresses and the rest.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // What the answers' Keep-Alive header announces; the waits themselves are the limits'.
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes: without this, delayed ACKs add 40 ms.
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        t_requestStart = std::chrono::steady_clock::now();
        t_tipoquery.clear();
        // A decoded NUL or control byte would cut a file name short of the extension that
        // decided its type (".PDF%00.html"): no page or file has one.
        if (std::any_of(req.path.begin(), req.path.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            textAnswer(res, 404, "Pagina inesistente");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Files keep the type of their extension in either letter case; browsers must not guess.
    for (const auto &[extension, type] : {std::pair{"pdf", "application/pdf"},
                                          {"PDF", "application/pdf"},
                                          {"html", "text/html; charset=UTF-8"},
                                          {"HTML", "text/html; charset=UTF-8"},
                                          {"exe", "application/octet-stream"},
                                          {"EXE", "application/octet-stream"},
                                          {"sig", "text/plain"}})
        server.set_file_extension_and_mimetype_mapping(extension, type);
    server.set_post_routing_handler([](const httplib::Request &, httplib::Response &res) {
        res.set_header("X-Content-Type-Options", "nosniff");
    });
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr error) {
            std::string what = "errore sconosciuto";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "errore interno: %s\n", what.c_str());
            textAnswer(res, 500, "Errore interno del servizio: riprovare piu' tardi");
        });
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return;
        switch (res.status) {
        case 404: res.set_content("Pagina inesistente", kText); break;
        case 413: res.set_content("Richiesta troppo grande", kText); break;
        case 414: res.set_content("Indirizzo troppo lungo", kText); break;
        default: res.set_content("Richiesta non valida", kText); break;
        }
    });
    server.set_logger(logRequest);
}

// The address the service answers at when none was configured: where it listens.
std::string listeningBase(bool tls, const std::string &bind, int port)
{
    const std::string host = bind.find(':') != std::string::npos ? "[" + bind + "]" : bind;
    return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port) + "/";
}

} // namespace

int serve(const ServeOptions &options)
{
    {
        const auto opened = openDatabase(options.database);
        Database &db = *opened;
        db.createSchema();
        configureImageTokens(db, options.imageTokenLifetime);
        try {
            const int swept = sweepUnfinishedImages(db, options.root);
            if (swept > 0)
                std::fprintf(stderr, "tafserver: %d file di immagini incompleti rimossi\n", swept);
        } catch (const std::exception &e) { // another process holds the archive: next start
            std::fprintf(stderr, "tafserver: pulizia delle immagini rinviata: %s\n", e.what());
        }
    }
    sweepPrintedCards(options.root, kPrintedCardLifetime, true);
    // Nodes sharing a database server share their counters too.
    const bool shared = isServerAddress(options.database);
    configureLoginThrottle(options.loginWindow, options.loginDelay, shared);
    registrationAttempts().setWindow(options.registrationWindow);
    registrationAttempts().shareThroughDatabase(shared);
    trustProxy(options.trustedProxy);
    // Cached answers checked against the generation heard, not read per request.
    static HeardGeneration heard; // outlives the watch, which leaves it deaf
    std::optional<GenerationWatch> watch;
    if (shared) {
        watch.emplace(options.database, heard);
        setHeardGeneration(&heard);
    }
    std::signal(SIGPIPE, SIG_IGN); // a client gone mid-answer is an error to log, not a crash
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // workers inherit the mask

    BoundedServer server(options.limits, bodyLimit, logRefusal);
    if (!options.tlsCertificate.empty()) {
        std::string error;
        if (!server.enableTls(options.tlsCertificate, options.tlsKey, error)) {
            std::fprintf(stderr, "tafserver: %s\n", error.c_str());
            return 1;
        }
    }
    // Before binding: the listening socket takes its options (no delay) from here.
    setupLimitsAndLogging(server);
    const int port = options.port == 0
                         ? server.bind_to_any_port(options.bind)
                         : (server.bind_to_port(options.bind, options.port) ? options.port : -1);
    if (port < 0) {
        std::fprintf(stderr, "tafserver: impossibile ascoltare su %s:%d\n", options.bind.c_str(),
                     options.port);
        return 1;
    }
    ServeOptions bound = options;
    if (bound.publicBase.empty())
        bound.publicBase = listeningBase(server.tls(), options.bind, port);
    setupPages(server, bound);
    server.widenBacklog(512);
    std::printf("tafserver: in ascolto su %s://%s:%d/\n", server.tls() ? "https" : "http",
                options.bind.c_str(), port);
    std::fflush(stdout);

    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    const bool ok = server.listen_after_bind();
    if (watcher.joinable()) {
        pthread_kill(watcher.native_handle(), SIGTERM); // wakes the watcher if nobody signalled
        watcher.join();
    }
    std::fprintf(stderr, "tafserver: fermato\n");
    return ok ? 0 : 1;
}

} // namespace tafserver
