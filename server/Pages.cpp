/*
 * Sets up the HTTP service and runs it until it gets SIGINT or SIGTERM. `serve` creates the
 * schema, blocks the stop signals, lets `setupPages` and `setupLimitsAndLogging` fill in the
 * routes and limits, binds, and listens while a watcher thread waits for a signal. Each request
 * goes through three steps in order. First, the pre-routing handler resets the per-thread start
 * time and query name. Then a route handler runs, with query pages finding their handler by
 * `tipoquery` in a table. Last, `logRequest` reads that thread-local state to write one line. Each
 * worker thread opens its own database connection on first use and keeps it.
 */
#include "Pages.h"

#include "AccountQueries.h"
#include "CardPrint.h"
#include "Database.h"
#include "DeletionPage.h"
#include "ImageRequests.h"
#include "Lookups.h"
#include "Registration.h"
#include "RegistrationPage.h"
#include "TafQueries.h"
#include "Text.h"
#include "Upload.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <thread>

namespace tafserver {
namespace {

constexpr std::size_t kMaxBody = 16 * 1024 * 1024; // four images as Base64, with room to spare
// Size of the worker pool that `setupLimitsAndLogging` installs. It also caps how many requests
// are served at once.
constexpr std::size_t kWorkers = 32;
// Carries a handler's reason for refusing from `runQuery` to both the client and `logRequest`,
// which appends it to the log line.
constexpr const char *kRefusalHeader = "X-Tafserver-Rifiuto";
constexpr const char *kText = "text/plain; charset=UTF-8";
constexpr const char *kHtml = "text/html; charset=UTF-8";
constexpr std::size_t kMaxFormBody = 8 * 1024; // four short fields

// Links one `tipoquery` value to the handler that answers it.
struct NamedQuery
{
    std::string_view name;
    QueryHandler handler;
};

// Queries answered by /query.php. A name that is not listed here gets a 400 on that page, even if
// the other page knows it.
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
    {"data_agg_taf", dataAggTaf},
    {"controlla_user", controllaUser},
    {"controlla_aggiornamenti", controllaAggiornamenti},
    {"download_img", downloadImg},
};

// Queries answered by /comuni.php.
constexpr NamedQuery kComuniPage[] = {
    {"codice_per_ncomune", codicePerNComune},
    {"ncomune_per_codice", nComunePerCodice},
};

// Scans the table in order with a case-sensitive exact match. It returns nullptr for an unknown or
// empty name.
template <std::size_t N>
QueryHandler findHandler(const NamedQuery (&table)[N], std::string_view name)
{
    for (const NamedQuery &q : table)
        if (q.name == name)
            return q.handler;
    return nullptr;
}

// One connection per worker thread, opened on its first request.
Database &threadDatabase(const std::string &path)
{
    // Each worker thread opens its connection lazily and keeps it until the thread exits. Once the
    // connection exists, `path` is ignored.
    thread_local std::unique_ptr<Database> db;
    if (!db)
        db = std::make_unique<Database>(path);
    return *db;
}

// Both values are set by the pre-routing handler and `runQuery` on the worker thread that serves
// the request. The logger reads them later on that same thread.
thread_local std::chrono::steady_clock::time_point t_requestStart;
thread_local std::string t_tipoquery;

void logRequest(const httplib::Request &req, const httplib::Response &res)
{
    // Milliseconds since the pre-routing handler stamped this request.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart)
            .count();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Uses `localtime_r` because `std::localtime` shares one static buffer between the worker
    // threads.
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // The query string carries passwords: only the page and the query name are logged.
    std::string line =
        std::string(stamp) + " " + req.remote_addr + " " + req.method + " " + req.path;
    // Only filled on the query pages. Elsewhere it was cleared in pre-routing.
    if (!t_tipoquery.empty())
        line += " tipoquery=" + t_tipoquery;
    char tail[96];
    // Appends status, body bytes and elapsed time. For example, " 200 108000 6.2ms".
    std::snprintf(tail, sizeof tail, " %d %zu %.1fms", res.status, res.body.size(), ms);
    line += tail;
    const std::string refusal = res.get_header_value(kRefusalHeader);
    if (!refusal.empty())
        line += " rifiuto: " + refusal;
    line += '\n';
    // Writes each line with a single `fwrite`. Stdio locks the stream per call, so lines from
    // different workers do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void textAnswer(httplib::Response &res, int status, const std::string &message)
{
    res.status = status;
    res.set_content(message, kText);
}

// Parses the query string itself instead of using httplib's parameters. This way repeated keys are
// rejected and the bytes are read as Windows-1252 by `parseQuery`. It then picks the handler by
// `tipoquery` from `table` and copies the handler's answer into the response.
template <std::size_t N>
void runQuery(const NamedQuery (&table)[N], const std::string &dbPath, const httplib::Request &req,
              httplib::Response &res)
{
    // Everything after the first '?' of the raw target is the query. With no '?', the query is
    // empty, which parses to no pairs and then fails on the missing `tipoquery`.
    const std::size_t mark = req.target.find('?');
    const auto params =
        parseQuery(mark == std::string::npos ? std::string_view{}
                                             : std::string_view(req.target).substr(mark + 1));
    if (!params)
        return textAnswer(res, 400,
                          "Richiesta malformata: parametri non decodificabili o ripetuti");
    const auto it = params->find("tipoquery");
    // Keeps at most 64 bytes of the name, because it is echoed in the error message and in the log
    // line. A missing key leaves it empty, and `findHandler` then returns nullptr.
    t_tipoquery = it == params->end() ? std::string() : it->second.substr(0, 64);
    const QueryHandler handler = findHandler(table, t_tipoquery);
    if (!handler)
        return textAnswer(res, 400, "tipoquery sconosciuta su questa pagina: " + t_tipoquery);
    // The handler gets this thread's connection, the decoded parameters and the request's Host
    // header.
    QueryRequest request{threadDatabase(dbPath), *params, req.get_header_value("Host")};
    Answer answer = handler(request);
    res.status = answer.status;
    res.body = std::move(answer.body); // packets run to a megabyte: no copy
    res.set_header("Content-Type", answer.contentType);
    // The refusal header is sent only when the handler set a reason.
    if (!answer.refusal.empty())
        res.set_header(kRefusalHeader, answer.refusal);
}

// Maps each multipart part's name to its content. File names and part content types are not passed
// on.
FormFields formFields(const httplib::Request &req)
{
    FormFields fields;
    for (const auto &[name, part] : req.files)
        fields[name] = part.content;
    return fields;
}

// Always answers 200. The policy allows inline styles only, nothing loaded from elsewhere, and
// form posts only back to this origin.
void htmlAnswer(httplib::Response &res, const std::string &html)
{
    res.status = 200;
    res.set_content(html, kHtml);
    // The pages need nothing from elsewhere: no scripts, no frames, forms only back here.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; "
                                              "form-action 'self'; frame-ancestors 'none'");
}

// Checks the form's content type and size before parsing it, then registers the user. A successful
// registration gets the done page; a failed one gets the form again with the submitted fields and
// their errors.
void submitRegistration(Database &db, const httplib::Request &req, httplib::Response &res)
{
    // `rfind(..., 0)` is a prefix test, so a trailing "; charset=UTF-8" is still accepted.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
        return textAnswer(res, 400,
                          "Richiesta non valida: attesi campi application/x-www-form-urlencoded");
    // Checked before parsing so an oversized form costs no decoding work.
    if (req.body.size() > kMaxFormBody)
        return textAnswer(res, 413, "Richiesta troppo grande");
    // Each key and value must be valid UTF-8 after percent-decoding, and no key may repeat.
    const auto form = parseUtf8Form(req.body);
    if (!form)
        return textAnswer(res, 400, "Richiesta malformata: campi non decodificabili o ripetuti");
    const RegistrationFields fields = registrationFields(*form);
    const RegistrationErrors errors = registerUser(db, fields);
    htmlAnswer(res,
               errors.any() ? registrationFormPage(fields, errors) : registrationDonePage(fields));
}

void setupPages(httplib::Server &server, const ServeOptions &options)
{
    // Copied into each lambda by value, so the handlers never refer to `options` after this
    // function returns.
    const std::string db = options.database;
    const std::filesystem::path root = options.root;
    server.Get("/query.php", [db](const httplib::Request &req, httplib::Response &res) {
        runQuery(kQueryPage, db, req, res);
    });
    server.Get("/comuni.php", [db](const httplib::Request &req, httplib::Response &res) {
        runQuery(kComuniPage, db, req, res);
    });
    server.Post("/upload.php", [db, root](const httplib::Request &req, httplib::Response &res) {
        if (!req.is_multipart_form_data())
            return textAnswer(res, 400, "Richiesta non valida: attesi campi multipart/form-data");
        textAnswer(res, 200, uploadImages(threadDatabase(db), root, formFields(req)));
    });
    server.Post("/stampate.php", [db](const httplib::Request &req, httplib::Response &res) {
        if (!req.is_multipart_form_data())
            return textAnswer(res, 400, "Richiesta non valida: attesi campi multipart/form-data");
        const std::string message =
            recordPrintedCard(threadDatabase(db), formFields(req), req.remote_addr);
        // An empty message means the card was recorded. Any text is the reason it was not, sent
        // with a 400.
        textAnswer(res, message.empty() ? 200 : 400, message);
    });
    server.Get("/registrazione.php", [](const httplib::Request &, httplib::Response &res) {
        htmlAnswer(res, registrationFormPage());
    });
    server.Post("/registrazione.php", [db](const httplib::Request &req, httplib::Response &res) {
        submitRegistration(threadDatabase(db), req, res);
    });
    // Registers one POST route per entry in `kCardPrintPages`. Each lambda keeps its own copy of
    // the page entry.
    for (const CardPrintPage &page : kCardPrintPages) {
        server.Post("/stampe/" + std::string(page.name),
                    [db, root, page](const httplib::Request &req, httplib::Response &res) {
            if (!req.is_multipart_form_data())
                return textAnswer(res, 400, "Richiesta non valida: attesi campi multipart/form-data");
            textAnswer(res, 200, printCard(threadDatabase(db), root, page, formFields(req)));
        });
    }
    server.Post("/sostituzione.php", [db, root](const httplib::Request &req, httplib::Response &res) {
        if (!req.is_multipart_form_data())
            return textAnswer(res, 400, "Richiesta non valida: attesi campi multipart/form-data");
        textAnswer(res, 200,
                   fileReplacementRequest(threadDatabase(db), root, formFields(req), req.remote_addr));
    });
    // Sends HTML pages with the security headers from `htmlAnswer`. Other answers go out as plain
    // text with the status the deletion code chose.
    const auto deletionAnswer = [](httplib::Response &res, const PageAnswer &answer) {
        answer.html ? htmlAnswer(res, answer.body) : textAnswer(res, answer.status, answer.body);
    };
    server.Get("/cancellazione.php", [db, deletionAnswer](const httplib::Request &req, httplib::Response &res) {
        // Passes the raw query string so the deletion code can decode it by its own rules.
        const std::size_t mark = req.target.find('?');
        deletionAnswer(res, deletionRequestGet(threadDatabase(db), mark == std::string::npos
                                                   ? std::string_view{}
                                                   : std::string_view(req.target).substr(mark + 1)));
    });
    server.Post("/cancellazione.php", [db, deletionAnswer](const httplib::Request &req, httplib::Response &res) {
        deletionAnswer(res, deletionRequestPost(threadDatabase(db), req.get_header_value("Content-Type"),
                                                req.body, req.remote_addr));
    });
    // Creates each folder before mounting it, so an empty data root still serves these paths.
    // Files are served statically under "/immagini", "/aggiornamenti" and "/stampe".
    for (const char *folder : {"immagini", "aggiornamenti", "stampe"}) {
        std::filesystem::create_directories(root / folder);
        server.set_mount_point(std::string("/") + folder, (root / folder).string());
    }
}

void setupLimitsAndLogging(httplib::Server &server)
{
    // Bodies larger than this are refused by httplib with 413 before any handler runs.
    server.set_payload_max_length(kMaxBody);
    // A client that sends slowly holds a worker until the timeout: enough workers that a few
    // of them cannot starve the rest, and timeouts short enough to free them soon.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // The read and write timeouts are in seconds, as is the keep-alive timeout below.
    server.set_read_timeout(5);
    server.set_write_timeout(10);
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes: without this, delayed ACKs add 40 ms.
    server.set_tcp_nodelay(true);
    // Runs before routing for every request. It resets the thread-local log state, so a query name
    // from the thread's previous request never leaks into this line. Returning Unhandled lets
    // normal routing continue.
    server.set_pre_routing_handler([](const httplib::Request &, httplib::Response &) {
        t_requestStart = std::chrono::steady_clock::now();
        t_tipoquery.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Logs the exception text to stderr but gives the client only a generic 500, so internal
    // details stay server-side.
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
    // Leaves alone any body a handler already wrote and fills only empty error bodies with a short
    // text.
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return;
        switch (res.status) {
        case 404:
            res.set_content("Pagina inesistente", kText);
            break;
        case 413:
            res.set_content("Richiesta troppo grande", kText);
            break;
        case 414:
            res.set_content("Indirizzo troppo lungo", kText);
            break;
        default:
            res.set_content("Richiesta non valida", kText);
            break;
        }
    });
    server.set_logger(logRequest);
}

} // namespace

int serve(const ServeOptions &options)
{
    {
        // Scoped so this setup connection is closed before the workers open their own.
        Database db(options.database);
        db.createSchema();
    }
    std::signal(SIGPIPE, SIG_IGN); // a client gone mid-answer is an error to log, not a crash
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread is created, so every thread inherits the mask. Only `sigwait` in
    // the watcher then receives SIGINT or SIGTERM.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // workers inherit the mask

    httplib::Server server;
    setupPages(server, options);
    setupLimitsAndLogging(server);

    // With port 0, `bind_to_any_port` lets the system choose a port and returns it, or -1 on
    // failure. A fixed port gives either itself or -1.
    const int port = options.port == 0
                         ? server.bind_to_any_port(options.bind)
                         : (server.bind_to_port(options.bind, options.port) ? options.port : -1);
    if (port < 0) {
        std::fprintf(stderr, "tafserver: impossibile ascoltare su %s:%d\n", options.bind.c_str(),
                     options.port);
        return 1;
    }
    std::printf("tafserver: in ascolto su http://%s:%d/\n", options.bind.c_str(), port);
    std::fflush(stdout);

    // Waits for a stop signal, then calls `stop`, which makes `listen_after_bind` return.
    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    // Blocks until `stop` is called or listening fails.
    const bool ok = server.listen_after_bind();
    if (watcher.joinable()) {
        pthread_kill(watcher.native_handle(), SIGTERM); // wakes the watcher if nobody signalled
        watcher.join();
    }
    std::fprintf(stderr, "tafserver: fermato\n");
    return ok ? 0 : 1;
}

} // namespace tafserver
