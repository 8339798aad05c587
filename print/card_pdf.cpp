/*
 * Draws household cards onto A4 cells, with one routine serving both the PDF and the preview
 * picture. For each card the text is first laid out without a painter to measure it; the
 * arrangement and size are settled from those heights, and the same function then draws it. The
 * PDF side keeps its state in one private struct: the document opens at the first card, a new page
 * starts when a card finds the current one full, and finishing closes the document before the file
 * is committed. An error recorded there turns later cards away.
 */
#include "print/card_pdf.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "core/databank/file_write.h"

namespace sendrilo {

namespace {

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

constexpr double kPageWidthMm = 210, kPageHeightMm = 297;
// The card's own text size at four to a page; smaller only when a card's text would not fit,
// never below 9 pt.
constexpr double kBasePt = 12.5, kMinPt = 9.0;

QFont card_font(double pt, bool bold = false) {
    QFont f;
    f.setFamilies({"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei", "Droid Sans Fallback"});
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

// The cells of a page: 4 in two columns, 2 one above the other, 1 the whole page.
std::vector<QRectF> page_cells(int per_page, double mm) {
    // In the PDF, at 600 dots to the inch, mm is about 23.62, so the page is about 4961 by 7016
    // units.
    const double w = kPageWidthMm * mm, h = kPageHeightMm * mm;
    if (per_page == 1) return {QRectF(0, 0, w, h)};
    if (per_page == 2) return {QRectF(0, 0, w, h / 2), QRectF(0, h / 2, w, h / 2)};
    return {QRectF(0, 0, w / 2, h / 2), QRectF(w / 2, 0, w / 2, h / 2),
            QRectF(0, h / 2, w / 2, h / 2), QRectF(w / 2, h / 2, w / 2, h / 2)};
}

// Lines to cut the cards apart along.
void draw_cut_lines(QPainter& p, int per_page, double mm) {
    if (per_page == 1) return;
    QPen pen(QColor(150, 150, 150));
    pen.setStyle(Qt::DashLine);
    pen.setWidthF(0.2 * mm);
    p.setPen(pen);
    const double w = kPageWidthMm * mm, h = kPageHeightMm * mm;
    p.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
    if (per_page == 4) p.drawLine(QPointF(w / 2, 0), QPointF(w / 2, h));
}

struct Paragraph {
    QString text;
    bool bold_marks = true;  // "（偏低）" stands out
};

// Lays out the paragraphs from `top`, lines beside the QR code narrower until below it. Returns
// where the text ends; draws only when `painter` is given.
double lay_out(QPaintDevice* device, QPainter* painter, const std::vector<Paragraph>& paragraphs,
               const QFont& font, double left, double top, double full, double narrow,
               double narrow_until, double spacing) {
    QFont mark = font;
    mark.setBold(true);
    double y = top;
    for (const auto& para : paragraphs) {
        QTextLayout layout(para.text, font, device);
        QList<QTextLayout::FormatRange> marks;
        for (qsizetype at = para.text.indexOf(u"（偏低）"); at >= 0;
             at = para.text.indexOf(u"（偏低）", at + 1)) {
            QTextLayout::FormatRange r;
            r.start = static_cast<int>(at);
            // Counted in UTF-16 units, as QString does: two characters and their two brackets.
            r.length = 4;
            r.format.setFont(mark);
            r.format.setForeground(QColor(200, 0, 0));
            marks.push_back(r);
        }
        // Set before the lines are made, because bold text is wider and can move a line break.
        layout.setFormats(marks);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The line's top edge decides its width: a line that starts just above narrow_until
            // stays narrow even if it ends below it, so text never runs under the QR code.
            line.setLineWidth(y < narrow_until ? narrow : full);
            // Relative to the paragraph, whose origin is put at `top` when it is drawn, while y
            // keeps running down the whole card.
            line.setPosition(QPointF(0, y - top));
            y += line.height() * spacing;
        }
        layout.endLayout();
        if (painter) layout.draw(painter, QPointF(left, top));
        top = y;
    }
    return y;
}

}  // namespace

bool valid_cards_per_page(int per_page) {
    return per_page == 1 || per_page == 2 || per_page == 4;
}

CardFit draw_card(QPainter& painter, const QRectF& cell, double mm, const PreparedCard& prepared,
               const CardOffice& office, int per_page) {
    // Fewer cards to a page are drawn larger: the same card.
    const double scale = per_page == 1 ? 1.8 : per_page == 2 ? 1.2 : 1.0;
    const double margin = 6 * mm * scale;
    const QRectF box = cell.adjusted(margin, margin, -margin, -margin);
    const HouseholdCard& card = prepared.card;

    // The order of these lines matters: the title comes first, the short code last, and the office
    // line just before the code when there is one.
    std::vector<std::string> lines = card_lines(card, office);
    // The title is drawn on its own; the office and the short code stand at the bottom.
    const std::string code_line = lines.back();
    lines.pop_back();
    std::string office_line;
    // Must agree with card_lines on when an office line exists; otherwise a line of the body would
    // be moved to the foot.
    if (!office.名称.empty() || !office.电话.empty() || !office.日期.empty()) {
        office_line = lines.back();
        lines.pop_back();
    }
    // The fertilisers one to a line, as a farmer reads them off in the shop; in one paragraph, as
    // the card's text has them, when one to a line does not fit.
    const std::string straight = straight_heading(card);
    auto body_of = [&](bool listed) {
        std::vector<Paragraph> body;
        // Starts at 1 to leave out the title, which is drawn separately.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (!listed || card.方案二.empty() || !lines[i].starts_with(straight)) {
                body.push_back({q(lines[i])});
                continue;
            }
            body.push_back({q(straight)});
            for (const auto& f : card.方案二)
                body.push_back(
                    {q("　· " + f.名称 + "　" + farmer_number(f.用量) + " " + f.单位)});
        }
        return body;
    };
    // The smaller of the two limits holds. At four to a page the box is 105 - 12 = 93 mm wide, so
    // 0.38 of it, about 35.3 mm, wins over 40; at two to a page the box is 195.6 mm wide and the
    // limit of 40 * 1.2 = 48 mm wins.
    const double qr_side = std::min(box.width() * 0.38, 40 * mm * scale);
    const double gap = 3 * mm * scale;
    double spacing = 1.12;

    painter.save();
    painter.setPen(QPen(QColor(60, 60, 60), 0.3 * mm));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(cell.adjusted(margin / 2, margin / 2, -margin / 2, -margin / 2),
                            2 * mm, 2 * mm);

    // Title.
    const QFont title_font = card_font(kBasePt * 1.45 * scale, true);
    painter.setFont(title_font);
    painter.setPen(Qt::black);
    const double title_h = QFontMetricsF(title_font, painter.device()).height() * 1.2;
    painter.drawText(QRectF(box.left(), box.top(), box.width(), title_h),
                     Qt::AlignHCenter | Qt::AlignVCenter, q(kCardTitle));

    // The office and the short code at the bottom, wrapped when long.
    const QFont foot_font = card_font(std::max(kMinPt, kBasePt - 1.5) * scale);
    std::vector<Paragraph> foot;
    if (!office_line.empty()) foot.push_back({q(office_line)});
    foot.push_back({q(code_line)});
    // Measured from 0, so the returned end is the height. It has to be known before the body is
    // fitted, because the foot is set upwards from the bottom of the box.
    const double foot_h = lay_out(painter.device(), nullptr, foot, foot_font, 0, 0, box.width(),
                                  box.width(), 0, 1.05);

    // The text beside and below the QR code, at the largest size that fits.
    const double body_top = box.top() + title_h + gap / 2;
    const double bottom = box.bottom() - foot_h - gap / 2;
    const double narrow = box.width() - qr_side - gap;
    const double qr_bottom = body_top + qr_side;
    std::vector<Paragraph> body;
    QFont font;
    CardFit fit;
    // Tighter lines only when nothing else makes the text fit.
    for (const auto& [listed, line_spacing] : {std::pair{true, 1.12}, {false, 1.12}, {false, 1.0}}) {
        spacing = line_spacing;
        body = body_of(listed);
        double pt = kBasePt;
        font = card_font(pt * scale);
        double height;
        while ((height = lay_out(painter.device(), nullptr, body, font, box.left(), body_top,
                                 box.width(), narrow, qr_bottom, spacing)) >
                   bottom &&
               pt > kMinPt) {
            // Steps of half a point, held at the minimum: 12.5, 12, and so on to 9, which is
            // itself measured before the loop gives up.
            pt = std::max(kMinPt, pt - 0.5);
            font = card_font(pt * scale);
        }
        // The size is reported without `scale`, so cards can be compared whatever the number to a
        // page.
        fit = {pt, height <= bottom};
        if (fit.fits) break;
    }
    painter.setPen(Qt::black);
    lay_out(painter.device(), &painter, body, font, box.left(), body_top, box.width(), narrow,
            qr_bottom, spacing);

    // QR code, with a quiet zone of four modules.
    const int w = prepared.qr.width;
    // Without a code nothing is drawn here, but the text beside it has already been kept narrow.
    if (w > 0) {
        // One pixel to a module, the quiet zone included, so a code 29 modules wide gives a
        // picture of 37 by 37 that is stretched to qr_side.
        QImage img(w + 8, w + 8, QImage::Format_Grayscale8);
        img.fill(255);
        for (int y = 0; y < w; ++y) {
            uchar* row = img.scanLine(y + 4);
            for (int x = 0; x < w; ++x)
                if (prepared.qr.at(x, y)) row[x + 4] = 0;
        }
        // Smoothing would blur the edges between modules when the small picture is enlarged.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(box.right() - qr_side, body_top, qr_side, qr_side), img);
    }

    painter.setPen(QColor(40, 40, 40));
    lay_out(painter.device(), &painter, foot, foot_font, box.left(), box.bottom() - foot_h,
            box.width(), box.width(), 0, 1.05);
    painter.restore();
    return fit;
}

// Members are destroyed in reverse order, so the painter goes before the writer it draws on, and
// the writer before the atomic file. Keep this order.
struct CardPdfWriter::Impl {
    Impl(const std::filesystem::path& file, int per_page, CardOffice office)
        : atomic(file), per_page(per_page), office(std::move(office)) {}
    AtomicFile atomic;
    int per_page;
    CardOffice office;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    std::string error;
    double mm = 0;
    std::size_t on_page = 0, pages = 0;
    std::vector<QRectF> cells;
};

CardPdfWriter::CardPdfWriter(const std::filesystem::path& file, int per_page, CardOffice office)
    : impl_(std::make_unique<Impl>(file, per_page, std::move(office))) {
    // On failure the writer stays null; the recorded error is what keeps add() and finish() from
    // using it.
    if (!impl_->atomic.ok()) {
        impl_->error = impl_->atomic.failure().reason;
        return;
    }
    impl_->writer = std::make_unique<QPdfWriter>(
        QString::fromStdString(impl_->atomic.temp_path().string()));
    // No margins, so that the painter's origin is the corner of the paper and the cells can cover
    // the whole sheet.
    impl_->writer->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    impl_->writer->setResolution(600);
    impl_->writer->setTitle(q(kCardTitle));
    impl_->writer->setCreator("Sendrilo");
    // Has to match the resolution set above, or the cells would not fit the page.
    impl_->mm = 600 / 25.4;
    impl_->cells = page_cells(per_page, impl_->mm);
}

CardPdfWriter::~CardPdfWriter() {
    // Reached with an active painter when finish() was not called or had returned early; nothing
    // is committed then.
    if (impl_->painter.isActive()) impl_->painter.end();
}

const std::string& CardPdfWriter::error() const {
    return impl_->error;
}

std::size_t CardPdfWriter::pages() const {
    return impl_->pages;
}

void CardPdfWriter::add(const PreparedCard& card) {
    Impl& d = *impl_;
    if (!d.error.empty()) return;
    // The painter is begun only by the first card, which is also how finish() knows whether there
    // was one.
    if (!d.painter.isActive()) {
        if (!d.painter.begin(d.writer.get())) {
            d.error = "无法写入 PDF 文件";
            return;
        }
        d.pages = 1;
        draw_cut_lines(d.painter, d.per_page, d.mm);
    } else if (d.on_page == d.cells.size()) {
        // Only a further card opens a new page, so eight cards at four to a page make two pages
        // and no blank third.
        d.writer->newPage();
        ++d.pages;
        d.on_page = 0;
        draw_cut_lines(d.painter, d.per_page, d.mm);
    }
    draw_card(d.painter, d.cells[d.on_page], d.mm, card, d.office, d.per_page);
    ++d.on_page;
}

std::string CardPdfWriter::finish() {
    Impl& d = *impl_;
    if (!d.error.empty()) return d.error;
    if (!d.painter.isActive()) return "没有建议卡可写";
    // The order is needed: ending the painter completes the PDF, dropping the writer lets go of
    // the temporary file, and only then is that file committed.
    d.painter.end();
    d.writer.reset();
    SaveResult saved = d.atomic.commit();
    return saved ? std::string() : saved.reason;
}

QImage card_page_image(const std::vector<PreparedCard>& cards, int per_page,
                       const CardOffice& office, int width) {
    // For example, a width of 840 gives 4 pixels to the millimetre, a height of 1188 and 4000 dots
    // to the metre.
    const double mm = width / kPageWidthMm;
    QImage image(width, static_cast<int>(std::lround(kPageHeightMm * mm)), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Points follow the page's millimetres.
    image.setDotsPerMeterX(static_cast<int>(std::lround(mm * 1000)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(mm * 1000)));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    draw_cut_lines(painter, per_page, mm);
    const auto cells = page_cells(per_page, mm);
    // Cards beyond the first page are ignored; with too few, the remaining cells stay blank.
    for (std::size_t i = 0; i < cells.size() && i < cards.size(); ++i)
        draw_card(painter, cells[i], mm, cards[i], office, per_page);
    return image;
}

}  // namespace sendrilo
