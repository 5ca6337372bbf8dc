/*
 * Builds the remark-and-tags dialog and turns its answer into a FriendNote. ask lays out two
 * labelled fields prefilled from the friend. The save button and Return in the tags field share
 * one submit check, and Return in the remark field moves focus to the tags. Submit either shows
 * the first refusal from refusalOf as a notice and keeps the dialog open, or finishes it with the
 * trimmed remark and the raw tag text. ask splits that text into tags after the dialog closes.
 */
#include "screens/contacts/friend_note_dialog.h"

#include "l10n.h"
#include "screens/contacts/contact_rows.h"
#include "services/server_bounds.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/text_cut.h"
#include "widgets/content_dialog.h"
#include "widgets/line_field.h"
#include "widgets/notice_host.h"
#include "widgets/wrapped_line_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// A line of tags wraps in the dialog up to this many lines; past them it scrolls.
constexpr int kTagsLines = 4;

// Why the server would refuse the remark and the tags as typed; empty when it takes them.
QString refusalOf(const LineField *remark, const WrappedLineField *tags)
{
    // Checks run in order and stop at the first refusal: the remark field's own refusal, then the
    // number of split tags against kTags, then each tag's length against kName. The quoted tag is
    // cut to 16 characters.
    if (const QString over = remark->refusal(); !over.isEmpty())
        return over;
    const QStringList typed = splitTags(tags->text());
    if (typed.size() > ServerBounds::kTags)
        return QStringLiteral("标签最多 %1 个，当前 %2 个")
            .arg(ServerBounds::kTags)
            .arg(typed.size());
    for (const QString &tag : typed) {
        if (tag.size() > ServerBounds::kName)
            return QStringLiteral("标签最长 %1 字：%2…")
                .arg(ServerBounds::kName)
                .arg(leftWithin(tag, 16));
    }
    return {};
}

// A plain-text label whose buddy is the given field, so the label's shortcut moves focus to that
// field.
QLabel *fieldLabel(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    VeyTheme::setRole(label, VeyRole::FieldLabel);
    return label;
}

} // namespace

QCoro::Task<std::optional<FriendNote>> FriendNoteDialog::ask(
    QWidget *context, FriendModel friendModel)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    auto *content = new QWidget;
    // The field is held to the server's remark bound, and setCharacterBound adds the dialog's
    // 16-character limit. The hint is the nickname, or the login id when there is no nickname.
    auto *remark = new LineField(ServerBounds::kFriendRemark);
    remark->setCharacterBound(kRemarkLimit);
    remark->setObjectName(QStringLiteral("remarkField"));
    remark->setPlaceholderText(friendModel.nickname.value_or(friendModel.loginId));
    remark->setText(friendModel.remark.value_or(QString()));
    WrappedLineField *tags = newTagsField();
    tags->setObjectName(QStringLiteral("tagsField"));
    tags->setPlaceholderText(L10n::tr(QStringLiteral("tags_hint")));
    tags->setText(joinTags(friendModel.tags));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(metrics.listLineGap * 2));
    layout->addWidget(fieldLabel(L10n::tr(QStringLiteral("remark")), remark));
    layout->addWidget(remark);
    layout->addSpacing(int(metrics.compactGap));
    layout->addWidget(fieldLabel(L10n::tr(QStringLiteral("tags")), tags));
    layout->addWidget(tags);

    auto *dialog = new ContentDialog(L10n::tr(QStringLiteral("set_remark_and_tags")), content);
    dialog->setObjectName(QStringLiteral("friendNoteDialog"));
    dialog->addAnswerButton(L10n::tr(QStringLiteral("cancel")), ContentDialog::ButtonKind::Text,
        QStringLiteral("cancelButton"), QVariant());
    // Save is a plain button rather than an answer button, so a click runs the submit check before
    // the dialog can finish.
    QPushButton *save = dialog->addButton(L10n::tr(QStringLiteral("save")),
        ContentDialog::ButtonKind::Primary, QStringLiteral("saveButton"));
    const auto submit = [dialog, remark, tags] {
        if (const QString refusal = refusalOf(remark, tags); !refusal.isEmpty()) {
            if (NoticeHost *notices = NoticeHost::of(dialog))
                notices->showNotice(refusal);
            return;
        }
        dialog->finish(QStringList { remark->text().trimmed(), tags->text() });
    };
    QObject::connect(save, &QPushButton::clicked, dialog, submit);
    QObject::connect(remark, &QLineEdit::returnPressed, tags, [tags] { tags->setFocus(); });
    QObject::connect(tags, &WrappedLineField::returnPressed, dialog, submit);

    const std::optional<QVariant> answer = co_await dialog->open(context);
    if (!answer)
        co_return std::nullopt;
    // The finished answer is a two-item list: the trimmed remark at index 0 and the tag text at
    // index 1, split here into tags.
    const QStringList values = answer->toStringList();
    FriendNote note;
    note.remark = values.value(0);
    note.tags = splitTags(values.value(1));
    co_return note;
}

WrappedLineField *FriendNoteDialog::newTagsField()
{
    // The bound is kTags × (kName + 1): room for each tag at full length plus one separator. The
    // last entry of kTagSeparators goes to the field, and all of them form the entry list.
    auto *tags = new WrappedLineField(
        ServerBounds::kTags * (ServerBounds::kName + 1), kTagSeparators.back(), kTagsLines);
    tags->fieldBound()->setEntryList(EntryList { kTagSeparators.toString() });
    return tags;
}

} // namespace veyra
