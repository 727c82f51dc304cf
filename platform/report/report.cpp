/*
 * Builds reports as lists of text lines, empty lines and images, held by integer handle in one
 * process-wide State, and prints them. Text attributes set on a report are copied into each item
 * appended afterwards. NIReport_Print routes by device name: a PRINT_TO_PDF_PREFIX name renders an
 * A4 PDF that replaces the named file, any other name renders a temporary PDF at that printer's
 * page layout and submits it to CUPS. Rendering lays items out into rows and pages first, then
 * paints the margin band and the rows page by page. Test hooks can script the dialog and failures,
 * and each print attempt is recorded.
 */
#include "platform/report/report.h"

#include "platform/report/report_internal.h"
#include "platform/report/report_test.h"
#include "platform/utility/read_file.h"
#include "platform/utility/replace_file.h"
#include "platform/utility/utility.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTime>

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Result codes.
constexpr int kBadHandle = -1;
// Every error code is negative; the operations answer 0 on success.
constexpr int kBadAttribute = -2;
constexpr int kBadValue = -3;
constexpr int kNoPrinting = -4;
constexpr int kUnknownPrinter = -5;
constexpr int kPrintFailed = -6;
constexpr int kImageUnreadable = -7;
constexpr int kPrintRefused = -8;

// Set on every PDF writer, so layout and pen widths are computed in 1200-dpi pixels.
constexpr int kResolution = 1200;  // dots per inch of every printed page

struct TextAttributes {
    std::string typeface; // empty: the platform's sans-serif face
    double pointSize = 10.0;
    bool bold = false;
    uint32_t color = 0x000000;
};

// The text of an image item is kept and recorded in snapshots but never drawn; imagePath is
// likewise only recorded.
struct Item {
    enum Kind { Line, EmptyLine, Image } kind = Line;
    std::string text;
    TextAttributes attributes;
    std::string imagePath;
    QImage image;
};

// current is the attribute set the next appended item copies; changing it does not alter items
// already appended.
struct Report {
    std::vector<Item> items;
    std::string margin[3]; // left, centre, right
    TextAttributes current;
};

// Handles count up from 1 and are never reused after a discard.
struct State {
    std::map<int, Report> reports;
    int nextHandle = 1;
    // Test hooks.
    std::optional<std::string> dialogAnswer; // "" cancels
    bool failNextNew = false;
    bool failNextPrint = false;
    std::vector<report_test::PrintedReport> printed;
    std::string lastDialogAnswer;
    std::string lastPrintError;
};

State& S()
{
    // Built on first use and kept for the life of the process.
    static State s;
    return s;
}

// The pointer stays valid while the report exists, as map nodes do not move when other reports are
// added or erased.
Report* FindReport(int handle)
{
    auto it = S().reports.find(handle);
    return it == S().reports.end() ? nullptr : &it->second;
}

bool PrintingCanWork()
{
    // Fonts and painting need the GUI application object.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QFont MakeFont(const TextAttributes& a)
{
    QFont f;
    // A family missing here falls back to the sans-serif face (fontconfig maps
    // Arial to its metric-compatible Liberation Sans).
    f.setStyleHint(QFont::SansSerif);
    // An empty typeface asks for the generic "Sans Serif" family.
    if (!a.typeface.empty())
        f.setFamilies({QString::fromStdString(a.typeface)});
    else
        f.setFamilies({QStringLiteral("Sans Serif")});
    f.setPointSizeF(a.pointSize);
    f.setBold(a.bold);
    return f;
}

QColor MakeColor(uint32_t rgb)
{
    // 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// ---- Page layout ------------------------------------------------------------

// One printed row: a line of text, an empty line or an image, with its place.
struct Row {
    const Item* item = nullptr;
    QString text;
    QFont font;
    double height = 0.0;
    double ascent = 0.0;
    QSizeF imageSize;
    int page = 0;
    double y = 0.0;
};

struct Layout {
    std::vector<Row> rows;
    int pageCount = 1;
};

QStringList WrapParagraph(const QString& text, const QFont& font, QPaintDevice* device,
                          double width)
{
    QStringList out;
    // An empty paragraph still yields one empty line, so it takes one row of height.
    if (text.isEmpty()) {
        out << QString();
        return out;
    }
    QTextLayout layout(text, font, device);
    QTextOption option;
    // Breaks at word boundaries, and inside a word only when that word is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        out << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (out.isEmpty())
        out << QString();
    return out;
}

Layout LayOut(const Report& r, QPaintDevice* device, const QRectF& body)
{
    Layout L;
    std::vector<Row> rows;
    for (const Item& item : r.items) {
        const QFont font(MakeFont(item.attributes), device);
        const QFontMetricsF fm(font, device);
        if (item.kind == Item::Image) {
            if (item.image.isNull())
                continue;
            // Scaled to the page width; a very tall image to the body's height.
            double w = body.width();
            // Height keeps the aspect ratio: a 1000x500 image in a body 9000 wide is 4500 high;
            // the max guards a zero width.
            double h = w * item.image.height() / std::max(1, item.image.width());
            // In a body 3000 high that image becomes 6000 by 3000.
            if (h > body.height()) {
                w *= body.height() / h;
                h = body.height();
            }
            Row row;
            row.item = &item;
            row.imageSize = QSizeF(w, h);
            // Half a line of the item's font is left below each image.
            row.height = h + fm.lineSpacing() * 0.5;
            rows.push_back(row);
            continue;
        }
        QString text = QString::fromStdString(item.text);
        // CR LF and lone CR become LF before splitting, so each line break starts a new paragraph;
        // a tab becomes four spaces.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QChar('\r'), QChar('\n'));
        text.replace(QChar('\t'), QStringLiteral("    "));
        const QStringList paragraphs =
            item.kind == Item::EmptyLine ? QStringList{QString()} : text.split(QChar('\n'));
        for (const QString& para : paragraphs) {
            for (const QString& line : WrapParagraph(para, font, device, body.width())) {
                Row row;
                row.item = &item;
                row.text = line;
                row.font = font;
                row.height = fm.lineSpacing();
                row.ascent = fm.ascent();
                rows.push_back(row);
            }
        }
    }
    int page = 0;
    double y = body.top();
    for (Row& row : rows) {
        // A row that would cross the bottom, with half a pixel of slack, starts a new page unless
        // it is already at the top, so a row taller than the body stands alone on its page instead
        // of leaving empty pages.
        if (y + row.height > body.bottom() + 0.5 && y > body.top()) {
            ++page;
            y = body.top();
        }
        row.page = page;
        row.y = y;
        y += row.height;
    }
    L.rows = std::move(rows);
    // Pages count from 0 in rows, so an empty report still has one page.
    L.pageCount = page + 1;
    return L;
}

// Draws the report on a paged device (a PDF writer); false when painting failed.
template <class Device>
bool Render(const Report& r, Device& printer)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    // Only the paint rectangle's size is used: drawing coordinates start at its top-left corner.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRectF paint(0, 0, page.width(), page.height());

    // The page-margin band: the three texts over a thin rule.
    TextAttributes marginAttributes;
    marginAttributes.pointSize = 9.0;
    const QFont marginFont(MakeFont(marginAttributes), &printer);
    const QFontMetricsF mfm(marginFont, &printer);
    const bool hasMargin = !r.margin[0].empty() || !r.margin[1].empty() || !r.margin[2].empty();
    // Two margin-font lines high when any margin text is set; otherwise the body takes the whole
    // page.
    const double band = hasMargin ? mfm.lineSpacing() * 2.0 : 0.0;
    const QRectF body(paint.left(), paint.top() + band, paint.width(), paint.height() - band);

    const Layout L = LayOut(r, &printer, body);
    // Read once so every page shows the same date and time.
    const QString date = report_impl::ShortDateText();
    const QString time = report_impl::TimeText();

    // Rows are stored in page order, so one index walks through all pages.
    std::size_t next = 0;
    for (int page = 0; page < L.pageCount; ++page) {
        if (page > 0)
            printer.newPage();
        if (hasMargin) {
            p.setFont(marginFont);
            p.setPen(QColor(0x40, 0x40, 0x40));
            const QRectF line(paint.left(), paint.top(), paint.width(), mfm.lineSpacing());
            const int align[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
            for (int i = 0; i < 3; ++i) {
                const QString s = report_impl::ExpandMarginCodes(
                    QString::fromStdString(r.margin[i]), date, time, page + 1, L.pageCount);
                p.drawText(line, align[i] | Qt::AlignVCenter, s);
            }
            const double ruleY = paint.top() + mfm.lineSpacing() * 1.3;
            // At 1200 dpi the rule is 8 pixels wide and the image frame below 6; the lower bound
            // keeps both visible at low resolutions.
            p.setPen(QPen(QColor(0x80, 0x80, 0x80), std::max(1.0, printer.resolution() / 150.0)));
            p.drawLine(QPointF(paint.left(), ruleY), QPointF(paint.right(), ruleY));
        }
        for (; next < L.rows.size() && L.rows[next].page == page; ++next) {
            const Row& row = L.rows[next];
            if (row.item->kind == Item::Image) {
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                const QRectF target(QPointF(body.left(), row.y), row.imageSize);
                p.drawImage(target, row.item->image);
                // A hairline frame: a light panel must not fade into the paper.
                p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), std::max(1.0, printer.resolution() / 200.0)));
                p.setBrush(Qt::NoBrush);
                p.drawRect(target);
                continue;
            }
            // Empty rows keep their height but draw nothing.
            if (row.text.isEmpty())
                continue;
            p.setFont(row.font);
            p.setPen(MakeColor(row.item->attributes.color));
            // Text is drawn at its baseline, the row's top plus the font's ascent.
            p.drawText(QPointF(body.left(), row.y + row.ascent), row.text);
        }
    }
    // A failed end counts as a failed render.
    return p.end();
}

report_test::PrintedReport Snapshot(const Report& r, const std::string& printer, int copies)
{
    // Records the items as appended, not as laid out, with the copies asked for.
    report_test::PrintedReport out;
    out.printerName = printer;
    out.copies = copies;
    out.headerLeft = r.margin[0];
    out.headerCenter = r.margin[1];
    out.headerRight = r.margin[2];
    for (const Item& item : r.items) {
        report_test::ReportLine line;
        line.text = item.text;
        line.typeface = item.attributes.typeface;
        line.pointSize = item.attributes.pointSize;
        line.bold = item.attributes.bold;
        line.color = item.attributes.color;
        line.isImage = item.kind == Item::Image;
        line.imagePath = item.imagePath;
        out.items.push_back(std::move(line));
    }
    return out;
}

// The report as a PDF document in memory, at the printer's resolution and page
// layout; empty when it could not be drawn. The writer's own writes into a file are
// not checked by it, so the file is written from here.
QByteArray RenderPdf(const Report& r, const QPageLayout& layout)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool ok = false;
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageLayout(layout);
        writer.setCreator(QStringLiteral("LUMORA"));
        ok = Render(r, writer);
    }
    return ok ? buffer.data() : QByteArray();
}

QPageLayout A4Layout()
{
    // PDF files always use A4 portrait with 15 mm margins, whatever printer is installed.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

// Prints to a PDF file: written whole beside the target (every write, the flush to
// disk and the close checked) and only then renamed over it, so a failure, a full
// disk among them, leaves the old file as it was.
// A failure with no reason of its own in *error leaves the system's in errno.
int PrintToPdf(const Report& r, const QString& path, std::string* error)
{
    // An empty file name is reported like an unknown printer.
    if (path.isEmpty()) {
        *error = "no file was named";
        return kUnknownPrinter;
    }
    const QFileInfo target(path);
    // A missing directory is reported as ENOENT before anything is drawn.
    if (!target.absoluteDir().exists()) {
        *error = FileErrorText(ENOENT);
        return kPrintFailed;
    }
    const QByteArray pdf = RenderPdf(r, A4Layout());
    if (pdf.isEmpty()) {
        *error = "the page could not be drawn";
        return kPrintFailed;
    }
    const std::string contents(pdf.constData(), static_cast<size_t>(pdf.size()));
    if (!ReplaceFileContents(QFile::encodeName(target.absoluteFilePath()).constData(), contents)) {
        *error = FileErrorText(errno);
        return kPrintFailed;
    }
    return 0;
}

// Hands the PDF file to the print system; answers 0 when it took the job, with
// its reason in *error when it refused it.
int SubmitToPrintSystem(const QString& name, const QString& file, const QPageLayout& layout, int copies,
                        std::string* error)
{
    // "queue/instance" names an instance with its own options.
    const QByteArray queue = name.section(QChar('/'), 0, 0).toLocal8Bit();
    // Without a "/" the instance is empty and no instance is named.
    const QByteArray instance = name.section(QChar('/'), 1).toLocal8Bit();
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), instance.isEmpty() ? nullptr : instance.constData());
    if (dest == nullptr) {
        *error = cupsLastErrorString();
        return kUnknownPrinter;
    }
    int optionCount = 0;
    cups_option_t* options = nullptr;
    // The destination's own options come first; cupsAddOption replaces an option of the same name,
    // so media and copies below override them.
    for (int i = 0; i < dest->num_options; ++i)
        optionCount = cupsAddOption(dest->options[i].name, dest->options[i].value, optionCount, &options);
    const QByteArray media = layout.pageSize().key().toLocal8Bit();
    if (!media.isEmpty())
        optionCount = cupsAddOption("media", media.constData(), optionCount, &options);
    if (copies > 1)
        optionCount = cupsAddOption("copies", QByteArray::number(copies).constData(), optionCount, &options);
    // "Report" is the job title; a job id of 0 or less means the print system refused the job.
    const int job = cupsPrintFile(dest->name, QFile::encodeName(file).constData(), "Report", optionCount, options);
    // Options and destination are freed whether or not the job was taken.
    cupsFreeOptions(optionCount, options);
    cupsFreeDests(1, dest);
    if (job <= 0) {
        *error = cupsLastErrorString();
        return kPrintRefused;
    }
    return 0;
}

int PrintToPrinter(const Report& r, const QString& name, int copies, std::string* error)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        *error = "unknown printer";
        return kUnknownPrinter;
    }
    // Qt's own hand-over to the print system drops its answer, so a queue that
    // refused the job looked printed: the page goes to a PDF file at the
    // printer's page layout, and the job is submitted here.
    const QPageLayout layout = QPrinter(info, QPrinter::HighResolution).pageLayout();
    // The directory and the file in it are removed when dir goes out of scope, after the job was
    // submitted.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = "no temporary directory";
        return kPrintFailed;
    }
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    const QByteArray pdf = RenderPdf(r, layout);
    if (pdf.isEmpty()) {
        *error = "the page could not be drawn";
        return kPrintFailed;
    }
    // A job cut short by a full disk must not reach the printer.
    if (!ReplaceFileContents(QFile::encodeName(file).constData(),
                             std::string(pdf.constData(), static_cast<size_t>(pdf.size())))) {
        *error = std::string("the page could not be written: ") + FileErrorText(errno);
        return kPrintFailed;
    }
    // Copies below 1 print one.
    return SubmitToPrintSystem(name, file, layout, std::max(1, copies), error);
}

} // namespace

// ---- Report items -------------------------------------------------------------

int NIReport_New(int* report)
{
    if (report == nullptr)
        return kBadValue;
    State& s = S();
    // The hook fails one call and then clears itself.
    if (s.failNextNew) {
        s.failNextNew = false;
        return kNoPrinting;
    }
    if (!PrintingCanWork())
        return kNoPrinting;
    const int handle = s.nextHandle++;
    s.reports[handle] = Report{};
    *report = handle;
    return 0;
}

int NIReport_SetReportAttribute(int report, int attribute, const char* value)
{
    Report* r = FindReport(report);
    if (!r)
        return kBadHandle;
    // The three header attributes are taken as consecutive values, left to right, mapping to
    // margin 0 to 2; a null value clears that text.
    if (attribute < NIReport_ATTR_HEADER_LEFT || attribute > NIReport_ATTR_HEADER_RIGHT)
        return kBadAttribute;
    r->margin[attribute - NIReport_ATTR_HEADER_LEFT] = value ? value : "";
    return 0;
}

int NIReport_SetTextAttribute(int report, int attribute, int value)
{
    Report* r = FindReport(report);
    if (!r)
        return kBadHandle;
    switch (attribute) {
    case NIReport_TEXT_ATTR_BOLD:
        r->current.bold = value != 0;
        return 0;
    case NIReport_TEXT_ATTR_COLOR:
        // Colors are 0xRRGGBB, so negative values and values above 0xFFFFFF are refused.
        if (value < 0 || value > 0xFFFFFF)
            return kBadValue;
        r->current.color = static_cast<uint32_t>(value);
        return 0;
    case NIReport_TEXT_ATTR_POINT_SIZE:
        // An integer point size goes through the double overload and its range check.
        return NIReport_SetTextAttribute(report, attribute, static_cast<double>(value));
    default:
        return kBadAttribute;
    }
}

int NIReport_SetTextAttribute(int report, int attribute, double value)
{
    Report* r = FindReport(report);
    if (!r)
        return kBadHandle;
    if (attribute != NIReport_TEXT_ATTR_POINT_SIZE)
        return kBadAttribute;
    // Point sizes from 1 to 500 inclusive; NaN and infinities are refused.
    if (!std::isfinite(value) || value < 1.0 || value > 500.0)
        return kBadValue;
    r->current.pointSize = value;
    return 0;
}

int NIReport_SetTextAttribute(int report, int attribute, const char* value)
{
    Report* r = FindReport(report);
    if (!r)
        return kBadHandle;
    if (attribute != NIReport_TEXT_ATTR_TYPEFACE)
        return kBadAttribute;
    // An empty typeface is accepted and selects the sans-serif default in MakeFont.
    if (value == nullptr)
        return kBadValue;
    r->current.typeface = value;
    return 0;
}

int NIReport_AppendLine(int report, const char* text)
{
    Report* r = FindReport(report);
    if (!r)
        return kBadHandle;
    Item item;
    item.kind = Item::Line;
    // A null text appends an empty line item; line breaks inside text become separate paragraphs
    // at layout.
    item.text = text ? text : "";
    item.attributes = r->current;
    r->items.push_back(std::move(item));
    return 0;
}

int NIReport_NewLine(int report)
{
    Report* r = FindReport(report);
    if (!r)
        return kBadHandle;
    Item item;
    item.kind = Item::EmptyLine;
    item.attributes = r->current;
    r->items.push_back(std::move(item));
    return 0;
}

int NIReport_AppendImageFile(int report, const char* path, const char* text)
{
    Report* r = FindReport(report);
    if (!r)
        return kBadHandle;
    if (path == nullptr || *path == '\0')
        return kBadValue;
    // Read now: the report shows the file as it is when appended. The bytes go through
    // the platform's reader (a plain file only, never waited on), not Qt's open of the path.
    std::string bytes;
    QImage image;
    // A file that cannot be read or decoded leaves the report unchanged.
    if (ReadPlainFile(path, &bytes, MAX_PICTURE_FILE_SIZE) != 0 ||
        !image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return kImageUnreadable;
    Item item;
    item.kind = Item::Image;
    item.text = text ? text : "";
    item.attributes = r->current;
    item.imagePath = path;
    item.image = std::move(image);
    r->items.push_back(std::move(item));
    return 0;
}

int NIReport_Print(int report, const char* printerName, int copies)
{
    Report* r = FindReport(report);
    if (!r)
        return kBadHandle;
    State& s = S();
    const std::string name = printerName ? printerName : "";
    int result = 0;
    std::string error;
    // Checks go in this order: the test hook, the GUI, the PDF prefix, an empty name, then a named
    // printer.
    if (s.failNextPrint) {
        s.failNextPrint = false;
        result = kPrintFailed;
        error = "the printer's driver reported an error";
    } else if (!PrintingCanWork()) {
        result = kNoPrinting;
        error = "printing needs the graphical user interface";
    } else if (name.rfind(PRINT_TO_PDF_PREFIX, 0) == 0) {
        // Cleared so a failure without its own reason does not report a stale errno.
        errno = 0;
        result = PrintToPdf(*r, QString::fromLocal8Bit(name.c_str() + std::strlen(PRINT_TO_PDF_PREFIX)), &error);
        if (result != 0 && error.empty())
            error = errno != 0 ? FileErrorText(errno) : "the file could not be written";
    } else if (name.empty()) {
        result = kUnknownPrinter;
        error = "no printer was named";
    } else {
        result = PrintToPrinter(*r, QString::fromLocal8Bit(name.c_str()), copies, &error);
        if (result != 0 && error.empty())
            error = "the print system gave no reason";
    }
    // Success clears any reason, so NIReport_LastPrintError then gives an empty string.
    if (result == 0)
        error.clear();
    s.lastPrintError = error;
    // Every attempt, failed ones included, is recorded with its result and reason.
    report_test::PrintedReport snap = Snapshot(*r, name, copies);
    snap.result = result;
    snap.error = error;
    s.printed.push_back(std::move(snap));
    return result;
}

const char* NIReport_LastPrintError()
{
    // The pointer stays valid until the next print or Reset.
    return S().lastPrintError.c_str();
}

int NIReport_Discard(int report)
{
    // erase answers how many reports went, 0 for an unknown handle.
    return S().reports.erase(report) ? 0 : kBadHandle;
}

// ---- Print dialog -------------------------------------------------------------

int SelectPrinterDialog(char* deviceName, size_t size)
{
    if (deviceName == nullptr || size == 0)
        return 0;
    State& s = S();
    std::string chosen;
    // A scripted answer is used once; an empty one acts as a cancel.
    if (s.dialogAnswer) {
        chosen = *s.dialogAnswer;
        s.dialogAnswer.reset();
    } else if (!report_impl::ShowPrintDialog(&chosen)) {
        chosen.clear();
    }
    // Recorded before the checks, so a test sees the answer even when it was too long for the
    // buffer.
    s.lastDialogAnswer = chosen;
    // A name cut short would print on another printer or into another file.
    if (chosen.empty() || chosen.size() + 1 > size)
        return 0;
    std::memcpy(deviceName, chosen.c_str(), chosen.size() + 1);
    return 1;
}

// ---- Text codes -----------------------------------------------------------------

namespace report_impl {

QString ExpandMarginCodes(const QString& text, const QString& date, const QString& time, int page,
                          int pageCount)
{
    QString out = text;
    // Replacement is case-sensitive; on page 2 of 5, "<pagenofm>" becomes "Page 2 of 5".
    out.replace(QStringLiteral("<shortdate>"), date);
    out.replace(QStringLiteral("<time>"), time);
    out.replace(QStringLiteral("<pagenofm>"), QStringLiteral("Page %1 of %2").arg(page).arg(pageCount));
    return out;
}

QString ShortDateText()
{
    // The short date format of the default locale.
    return QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
}

QString TimeText()
{
    // Always 24-hour time with seconds, e.g. "14:05:09".
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace report_impl

// ---- Test hooks -------------------------------------------------------------------

namespace report_test {

// Consumed by the next SelectPrinterDialog in place of showing the dialog.
void AnswerNextPrintDialog(const std::string& printerName)
{
    S().dialogAnswer = printerName;
}

void CancelNextPrintDialog()
{
    S().dialogAnswer = std::string();
}

void FailNextReportNew()
{
    S().failNextNew = true;
}

void FailNextPrint()
{
    S().failNextPrint = true;
}

void Reset()
{
    // Reports and the handle counter are left as they are.
    State& s = S();
    s.dialogAnswer.reset();
    s.failNextNew = false;
    s.failNextPrint = false;
    s.printed.clear();
    s.lastDialogAnswer.clear();
    s.lastPrintError.clear();
}

std::vector<PrintedReport> PrintedReports()
{
    // A copy of all recorded attempts, oldest first.
    return S().printed;
}

std::vector<ReportLine> LastReportLines()
{
    // Empty when nothing was printed since the last Reset.
    return S().printed.empty() ? std::vector<ReportLine>{} : S().printed.back().items;
}

std::string LastDialogAnswer()
{
    return S().lastDialogAnswer;
}

} // namespace report_test
