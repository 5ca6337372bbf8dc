/*
 * Turns the typed bot allowlist into ids, checks it against the server's bounds, and builds the
 * fixed text of the bot integration guide. allowlistRefusal uses parseAllowlist, so the check sees
 * the same ids the screen later sends. The guide comes as title and body pairs. Each body is
 * joined from lines with newlines, and an empty entry becomes a blank line.
 */
#include "screens/bots/bot_rules.h"

#include "services/server_bounds.h"
#include "utils/text_cut.h"

namespace veyra {

QStringList parseAllowlist(const QString &text)
{
    QStringList ids;
    // For example, "a, ,b," splits into "a", " ", "b" and "", and leaves ["a", "b"]. An empty text
    // splits into one empty piece, which is dropped.
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString id = piece.trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QString allowlistRefusal(const QString &text)
{
    const QStringList ids = parseAllowlist(text);
    // The count is checked first, so an allowlist that has too many ids and also a long one is
    // told only about the count.
    if (ids.size() > ServerBounds::kIdListEntries)
        return QStringLiteral("白名单最多 %1 个 ID，当前 %2 个，请删减后再保存")
            .arg(ServerBounds::kIdListEntries)
            .arg(ids.size());
    // Only the first id over the bound is named. It is cut with leftWithin to 32 so the message
    // stays short.
    for (const QString &id : ids) {
        if (id.size() > ServerBounds::kId)
            return QStringLiteral("ID 最长 %1 字：%2…")
                .arg(ServerBounds::kId)
                .arg(leftWithin(id, 32));
    }
    // An empty string means the server would take it. The prompt's validate reads it that way.
    return {};
}

BotGuideSection botGuideTokenSection()
{
    return { QStringLiteral("🔑 Bot Token"),
        QStringLiteral("这是你的 Bot 的唯一身份凭证，外部 Agent 通过它来发送消息。\n"
                       "请妥善保管，不要泄露！") };
}

QList<BotGuideSection> botGuideSections(const QString &serverHost)
{
    // serverHost must be a bare host. The scheme and the downloads path are added here.
    const QString downloads
        = QStringLiteral("https://") + serverHost + QStringLiteral("/veyra/downloads/");
    const QStringList steps = {
        QStringLiteral("1. 下载脚本与 config.example.json 到同一目录"),
        QStringLiteral("2. 把 config.example.json 复制为 config.json，填入："),
        QStringLiteral("   • login_id / password — 你的登录手机号与密码"),
        QStringLiteral("   • user_id — 你的用户 UUID（App「我的 → 资料」可见）"),
        QStringLiteral("   • bots[].url / key / model — 各自本机 AI 服务的地址与 Key"),
        QStringLiteral("   • reply_to_owner — 必须保持 true（否则你本人发的指令会被跳过）"),
        QStringLiteral("3. 先把本机 AI 服务跑起来（Quillon: quillon gateway run / Tessel桌面端）"),
        QStringLiteral("4. 运行: python veyra_bot_ws_dual.py"),
        QStringLiteral("5. Bot 将自动监听消息并回复；本人发的指令也会正常处理"),
    };
    const QStringList downloadLines = {
        QStringLiteral("一键连脚本（推荐，一次带起Tessel + Quillon）:"),
        downloads + QStringLiteral("veyra_bot_ws_dual.py"),
        QStringLiteral("单 Bot 版:"),
        downloads + QStringLiteral("veyra_bot_ws.py"),
        QStringLiteral("配置模板:"),
        downloads + QStringLiteral("config.example.json"),
        QString(),
        QStringLiteral("详细文档:"),
        downloads + QStringLiteral("BOT_GUIDE.md"),
    };
    const QStringList questions = {
        QStringLiteral("Q: Bot 不回复消息？"),
        QStringLiteral("A: 检查 AGENT_API_URL 是否正确，确保 Agent 服务正在运行。"),
        QString(),
        QStringLiteral("Q: 如何让 Bot 只在特定群聊发言？"),
        QStringLiteral("A: 在 Bot 的白名单中设置允许的群聊 ID。"),
        QString(),
        QStringLiteral("Q: Token 泄露了怎么办？"),
        QStringLiteral("A: 点击「重置 Token」按钮，旧 Token 立即失效。"),
    };
    const QString newline = QStringLiteral("\n");
    // The token section comes from botGuideTokenSection instead, so the guide can put the token
    // box between it and these four.
    return {
        { QStringLiteral("📡 连接外部 Agent"),
            QStringLiteral("下载通用连接脚本，配置环境变量后即可让 AI Agent 自动回复消息。") },
        { QStringLiteral("⚙️ 配置步骤"), steps.join(newline) },
        { QStringLiteral("📥 脚本下载"), downloadLines.join(newline) },
        { QStringLiteral("⚠️ 常见问题"), questions.join(newline) },
    };
}

} // namespace veyra
