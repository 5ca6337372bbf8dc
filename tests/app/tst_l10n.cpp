/*
 * Tests the translation table and the language helpers. L10n::dict holds every key with its text
 * per AppLang, L10n::tr looks a key up in the current language, and AppLangExt maps languages to
 * codes, native labels and locales. The current language is process-wide state: startsInChinese,
 * declared first, sees it untouched, and cleanup returns it to Chinese after every case and row.
 * The table checks fix its size, its key order in runs, the key format, the languages per entry,
 * the argument markers and the line breaks. kQuoted pins exact texts, and the last case shows that
 * the language also switches the toolkit's own translations.
 */
#include "l10n.h"
#include "support/suite.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace veyra;
using namespace Qt::StringLiterals;

namespace {

// One expected row, checked by quotedTextsAreExact against the entry with the same key in
// L10n::dict.
struct QuotedText
{
    QString key;
    QString zh;
    QString en; // null where only the Chinese text is fixed
};

// Every key whose text a screen or the table description quotes, with that exact text.
const QList<QuotedText> kQuoted {
    { u"app_name"_s, u"Veyra Veyra"_s, u"Veyra"_s },
    { u"tagline"_s, u"小而美的即时通讯工具"_s, u"A small, beautiful messenger"_s },
    { u"cancel"_s, u"取消"_s, QString() },
    { u"confirm"_s, u"确定"_s, QString() },
    { u"save"_s, u"保存"_s, QString() },
    { u"delete"_s, u"删除"_s, QString() },
    { u"back"_s, u"返回"_s, QString() },
    { u"success"_s, u"操作成功"_s, QString() },
    { u"failed"_s, u"操作失败"_s, QString() },
    { u"login"_s, u"登录"_s, QString() },
    { u"register"_s, u"注册"_s, QString() },
    { u"login_id"_s, u"账号"_s, QString() },
    { u"remember_me"_s, u"记住我"_s, QString() },
    { u"no_account"_s, u"还没有账号？立即注册"_s, QString() },
    { u"tab_chats"_s, u"消息"_s, u"Chats"_s },
    { u"tab_contacts"_s, u"通讯录"_s, u"Contacts"_s },
    { u"tab_groups"_s, u"群聊"_s, u"Groups"_s },
    { u"tab_profile"_s, u"我的"_s, u"Me"_s },
    { u"tab_moments"_s, u"Wanderly"_s, u"Moments"_s },
    { u"settings"_s, u"设置"_s, QString() },
    { u"change_password"_s, u"修改密码"_s, QString() },
    { u"notification_settings"_s, u"通知设置"_s, QString() },
    { u"msg_notify"_s, u"消息通知"_s, u"Message notifications"_s },
    { u"msg_notify_desc"_s, u"关闭后不再弹出通知、不响提示音；消息照常接收并计未读"_s,
        u"Off = no notification or sound; messages still arrive and are counted as unread"_s },
    { u"notify_sound"_s, u"通知声音"_s, QString() },
    { u"notify_sound_volume"_s, u"提示音音量"_s, QString() },
    { u"join_group"_s, u"加入群聊"_s, QString() },
    { u"join_group_hint"_s, u"输入群号或扫群二维码"_s, QString() },
    { u"group_no"_s, u"群号"_s, QString() },
    { u"group_no_placeholder"_s, u"输入 8 位群号"_s, u"Enter the 8-character group number"_s },
    { u"group_no_invalid"_s, u"群号不存在或无效"_s, QString() },
    { u"joined_group"_s, u"已加入群聊"_s, QString() },
    { u"already_in_group"_s, u"你已在该群中"_s, QString() },
    { u"group_qr"_s, u"群二维码"_s, QString() },
    { u"group_qr_hint"_s, u"扫码即可加入本群"_s, QString() },
    { u"scan_group_qr"_s, u"扫群二维码"_s, QString() },
    { u"font_select"_s, u"字体选择"_s, QString() },
    { u"text_size"_s, u"文字大小"_s, QString() },
    { u"multi_device_sync"_s, u"多设备同步"_s, u"Multi-device sync"_s },
    { u"multi_device_desc"_s, u"关闭后消息仅在一端显示"_s,
        u"When off, messages show on one device only"_s },
    { u"blocked_management"_s, u"黑名单"_s, QString() },
    { u"blocked_users"_s, u"已拉黑用户"_s, QString() },
    { u"no_blocked"_s, u"暂无拉黑用户"_s, QString() },
    { u"unblock"_s, u"解除拉黑"_s, QString() },
    { u"appearance"_s, u"外观设置"_s, QString() },
    { u"dark_mode"_s, u"深色模式"_s, QString() },
    { u"dark_mode_desc"_s, u"夜间使用更护眼"_s, QString() },
    { u"chat_bg"_s, u"聊天背景"_s, QString() },
    { u"language"_s, u"语言"_s, u"Language"_s },
    { u"choose_language"_s, u"选择语言"_s, u"Choose language"_s },
    { u"about"_s, u"关于"_s, QString() },
    { u"app_name_label"_s, u"应用名称"_s, QString() },
    { u"version"_s, u"版本"_s, QString() },
    { u"description"_s, u"描述"_s, QString() },
    { u"logout"_s, u"退出登录"_s, QString() },
    { u"logout_confirm"_s, u"确定要退出登录吗？"_s, QString() },
    { u"delete_account"_s, u"删除账号"_s, QString() },
    { u"global_mute"_s, u"全局免打扰"_s, QString() },
    { u"mute_private"_s, u"单聊免打扰"_s, QString() },
    { u"mute_group"_s, u"群聊免打扰"_s, QString() },
    { u"search_user"_s, u"搜索用户..."_s, QString() },
    { u"add_friend"_s, u"添加好友"_s, QString() },
    { u"scan"_s, u"扫一扫"_s, QString() },
    { u"new_requests"_s, u"新的朋友"_s, QString() },
    { u"no_friends"_s, u"暂无好友，搜索用户并发送好友请求吧"_s, QString() },
    { u"send_message"_s, u"发消息"_s, QString() },
    { u"delete_friend"_s, u"删除好友"_s, QString() },
    { u"set_group"_s, u"设置分组"_s, QString() },
    { u"group_name_hint"_s, u"如：家人、同事、客户"_s, QString() },
    { u"enter_user_id"_s, u"输入用户ID或用户名"_s, QString() },
    { u"add_msg_optional"_s, u"附言（可选）"_s, QString() },
    { u"send_request"_s, u"发送请求"_s, QString() },
    { u"request_to"_s, u"向"_s, QString() },
    { u"request_sent_to"_s, u"好友请求已发送给"_s, QString() },
    { u"delete_friend_q"_s, u"确定要删除好友"_s, QString() },
    { u"accepted"_s, u"已接受"_s, QString() },
    { u"rejected"_s, u"已拒绝"_s, QString() },
    { u"friend_request_sent"_s, u"好友请求已发送"_s, QString() },
    { u"my_qr"_s, u"我的二维码"_s, QString() },
    { u"scan_qr_hint"_s, u"扫一扫二维码，添加我为好友"_s, QString() },
    { u"scan_title"_s, u"扫一扫"_s, QString() },
    { u"scan_hint"_s, u"将二维码放入框内，即可自动扫描"_s, QString() },
    { u"cannot_add_self"_s, u"不能添加自己为好友"_s, QString() },
    { u"sending_request"_s, u"正在发送好友请求..."_s, QString() },
    { u"scan_result"_s, u"扫描结果"_s, QString() },
    { u"rescan"_s, u"重新扫描"_s, QString() },
    { u"close"_s, u"关闭"_s, u"Close"_s },
    { u"retry"_s, u"重试"_s, u"Retry"_s },
    { u"mute_chat"_s, u"消息免打扰"_s, QString() },
    { u"unmute_chat"_s, u"取消免打扰"_s, QString() },
    { u"recall"_s, u"撤回"_s, QString() },
    { u"copy"_s, u"复制"_s, QString() },
    { u"copied"_s, u"已复制到剪贴板"_s, QString() },
    { u"reply"_s, u"引用回复"_s, QString() },
    { u"forward"_s, u"转发"_s, QString() },
    { u"multi_select"_s, u"多选"_s, QString() },
    { u"selected"_s, u"已选择"_s, QString() },
    { u"favorite"_s, u"收藏"_s, QString() },
    { u"favorite_removed"_s, u"已取消收藏"_s, QString() },
    { u"read_by"_s, u"查看已读"_s, QString() },
    { u"export_chat"_s, u"导出聊天记录"_s, QString() },
    { u"report"_s, u"举报"_s, QString() },
    { u"clear_history"_s, u"清空聊天记录"_s, QString() },
    { u"export_format"_s, u"导出格式"_s, QString() },
    { u"export_json"_s, u"JSON（结构化数据，可程序解析）"_s,
        u"JSON (structured, machine-readable)"_s },
    { u"export_txt"_s, u"纯文本，方便阅读"_s, u"TXT (plain text, easy to read)"_s },
    { u"no_other_chat"_s, u"暂无其他会话"_s, QString() },
    { u"no_read"_s, u"暂无已读记录"_s, QString() },
    { u"group_announcement"_s, u"群公告"_s, QString() },
    { u"mention_title"_s, u"选择提及成员"_s, QString() },
    { u"mention_all"_s, u"所有人"_s, QString() },
    { u"mention_all_desc"_s, u"提醒所有群成员"_s, QString() },
    { u"video_max"_s, u"视频 (最长3分钟)"_s, u"Video (max 3 min)"_s },
    { u"create_group"_s, u"发起群聊"_s, QString() },
    { u"add_member"_s, u"添加成员"_s, QString() },
    { u"group_members"_s, u"群成员"_s, QString() },
    { u"dissolve_group"_s, u"解散群聊"_s, QString() },
    { u"set_admin"_s, u"设为管理员"_s, QString() },
    { u"publish_moment"_s, u"发布动态"_s, QString() },
    { u"bot"_s, u"智能体"_s, u"Agents"_s },
    { u"admin"_s, u"管理后台"_s, QString() },
    { u"chat_background_default"_s, u"默认宣纸"_s, u"Default"_s },
    { u"image"_s, u"图片"_s, QString() },
    { u"file"_s, u"文件"_s, QString() },
    { u"camera"_s, u"拍照"_s, QString() },
    { u"album"_s, u"相册"_s, QString() },
    { u"report_msg"_s, u"举报消息"_s, QString() },
    { u"select_forward_target"_s, u"选择转发目标"_s, QString() },
    { u"clear_confirm"_s, u"确定要清空该会话的聊天记录吗？此操作不可撤销。"_s, QString() },
    { u"history_cleared"_s, u"聊天记录已清空"_s, QString() },
    { u"remark"_s, u"备注"_s, QString() },
    { u"group_remark_hint"_s, u"群聊的备注仅自己可见"_s, QString() },
    { u"my_group_alias"_s, u"我在本群的昵称"_s, QString() },
    { u"save_to_contacts"_s, u"保存到通讯录"_s, QString() },
    { u"set_remark_and_tags"_s, u"设置备注和标签"_s, QString() },
    { u"tags"_s, u"标签"_s, QString() },
    { u"tags_hint"_s, u"多个标签用逗号分隔"_s, u"Separate tags with commas"_s },
    { u"star_friend"_s, u"设为星标朋友"_s, QString() },
    { u"unstar_friend"_s, u"不再设为星标朋友"_s, QString() },
    { u"who_can_see"_s, u"谁可以看"_s, u"Who can see"_s },
    { u"vis_public"_s, u"公开"_s, u"Public"_s },
    { u"vis_private"_s, u"私密"_s, u"Private"_s },
    { u"vis_partial"_s, u"部分可见"_s, u"Share with selected"_s },
    { u"vis_exclude"_s, u"不给谁看"_s, u"Hide from selected"_s },
    { u"msg_deleted"_s, u"消息已删除"_s, QString() },
    { u"image_video_exclusive"_s, u"图片和视频不能同时发布（olvane朋友圈：二选一）"_s,
        u"Images and video cannot be posted together"_s },
    { u"pick_friend_required"_s, u"请至少选择一位好友"_s, QString() },
    { u"publish_failed"_s, u"发布失败"_s, QString() },
    { u"n001"_s, u"Bot 创建成功"_s, QString() },
    { u"n002"_s, u"Bot 已删除"_s, QString() },
    { u"n003"_s, u"Token 已复制"_s, QString() },
    { u"n004"_s, u"Token 已复制到剪贴板"_s, QString() },
    { u"n005"_s, u"Token 已重置"_s, QString() },
    { u"n006"_s, u"从好友列表中勾选添加"_s, QString() },
    { u"n007"_s, u"从好友选择"_s, QString() },
    { u"n008"_s, u"从相册选择"_s, QString() },
    { u"n009"_s, u"复制 Token"_s, QString() },
    { u"n010"_s, u"重置 Token"_s, QString() },
    { u"n011"_s, u"我的 Bot"_s, QString() },
    { u"n012"_s, u"创建 Bot"_s, QString() },
    { u"n013"_s, u"删除 Bot"_s, QString() },
    { u"n014"_s, u"重置"_s, QString() },
    { u"n015"_s, u"稍后再说"_s, u"Later"_s },
    { u"n016"_s, u"立即更新"_s, u"Update now"_s },
    { u"n017"_s, u"发现新版本"_s, u"New version available"_s },
    { u"n018"_s, u"更新内容："_s, u"What's new:"_s },
    { u"n020"_s, u"注册成功！请登录"_s, QString() },
    { u"n022"_s, u"Floatly"_s, u"Floatly"_s },
    { u"n024"_s, u"记录你的想法和生活……"_s, QString() },
    { u"n025"_s, u"添加图片（最多9张）"_s, u"Add images (up to 9)"_s },
    { u"n026"_s, u"添加视频"_s, QString() },
    { u"n027"_s, u"请填写文字或选择图片/视频"_s, QString() },
    { u"n028"_s, u"暂无评论"_s, QString() },
    { u"n029"_s, u"发布第一条"_s, QString() },
    { u"n030"_s, u"发布"_s, QString() },
    { u"n031"_s, u"详情"_s, QString() },
    { u"n032"_s, u"搜索"_s, QString() },
    { u"n033"_s, u"退出"_s, QString() },
    { u"n034"_s, u"移除"_s, QString() },
    { u"n037"_s, u"查看详情"_s, QString() },
    { u"n039"_s, u"暂无消息"_s, QString() },
    { u"n040"_s, u"没有找到相关消息"_s, QString() },
    { u"n041"_s, u"群聊名称"_s, QString() },
    { u"n042"_s, u"群简介"_s, QString() },
    { u"n043"_s, u"群设置"_s, QString() },
    { u"n044"_s, u"解散"_s, QString() },
    { u"n045"_s, u"创建用户"_s, QString() },
    { u"n046"_s, u"删除用户"_s, QString() },
    { u"n047"_s, u"已撤回  "_s, QString() },
    { u"n048"_s, u"已处理"_s, QString() },
    { u"n049"_s, u"处理"_s, QString() },
    { u"n050"_s, u"处理举报"_s, QString() },
    { u"n051"_s, u"暂无举报"_s, QString() },
    { u"n052"_s, u"删除消息"_s, QString() },
    { u"n053"_s, u"封号"_s, QString() },
    { u"n054"_s, u"驳回"_s, QString() },
    { u"n055"_s, u"创建账号"_s, QString() },
    { u"n056"_s, u"添加"_s, QString() },
    { u"n057"_s, u"全选"_s, QString() },
    { u"n058"_s, u"点击右上角 + 创建你的第一个 Bot"_s, QString() },
    { u"n059"_s, u"点击右下角 + 创建群聊"_s, QString() },
    { u"n060"_s, u"头像更新成功"_s, QString() },
    { u"n061"_s, u"接收新消息的系统通知"_s, QString() },
    { u"n062"_s, u"开始对话"_s, QString() },
    { u"n063"_s, u"暂无 Bot"_s, QString() },
    { u"n064"_s, u"对接指南"_s, QString() },
    { u"n065"_s, u"删除记录"_s, QString() },
    { u"n066"_s, u"确认删除"_s, QString() },
    { u"n067"_s, u"暂无可添加的好友"_s, QString() },
    { u"n068"_s, u"暂无配置信息"_s, QString() },
    { u"n069"_s, u"输入允许发送消息的用户ID或群ID，逗号分隔。\n留空则仅允许发送给创建者。"_s,
        u"Enter allowed user/group IDs, comma separated.\nEmpty = creator only."_s },
    { u"n070"_s, u"知道了"_s, QString() },
    { u"n071"_s, u"旧 Token 将立即失效，确定重置？"_s,
        u"The old Token becomes invalid immediately. Reset?"_s },
    { u"n072"_s, u"确定重置"_s, QString() },
    { u"n073"_s, u"通过用户ID搜索并添加"_s, QString() },
    { u"n074"_s, u"输入ID添加"_s, QString() },
    { u"n075"_s, u"选择好友"_s, QString() },
    { u"n076"_s, u"暂无群聊"_s, QString() },
    { u"n077"_s, u"创建"_s, QString() },
    { u"n078"_s, u"确定要删除这条生活记录吗？"_s, QString() },
    { u"n079"_s, u"白名单"_s, QString() },
    { u"n080"_s, u"白名单设置"_s, QString() },
    { u"n081"_s, u"白名单已更新"_s, QString() },
    { u"fullscreen"_s, u"全屏"_s, QString() },
    { u"exit_fullscreen"_s, u"退出全屏"_s, QString() },
    { u"pin_chat"_s, u"置顶聊天"_s, QString() },
    { u"search_chat_history"_s, u"查找聊天内容"_s, QString() },
    { u"exit_group"_s, u"退出群聊"_s, QString() },
    { u"transfer_owner"_s, u"转让群主"_s, QString() },
    { u"group_manage"_s, u"群管理"_s, QString() },
    { u"unset_admin"_s, u"取消管理员"_s, QString() },
    { u"remove_from_group"_s, u"移出群聊"_s, QString() },
    { u"whitelist_joined"_s, u"已加入"_s, u"Joined"_s },
    { u"whitelist_not_joined"_s, u"未加入"_s, u"Not joined"_s },
    { u"one_tap_request"_s, u"一键申请"_s, u"Request"_s },
    { u"connection_diagnostic"_s, u"连接诊断"_s, u"Connection diagnostics"_s },
    { u"connection_diagnostic_desc"_s, u"查看前台服务 / 连接 / 白名单的实时状态（可截图）"_s,
        u"Live status of foreground service / connection / whitelist (screenshot-friendly)"_s },
    { u"keepalive_guide_tablet_extra"_s,
        u"④ 平板用户：请把「Padora」也加入白名单（Veyra跑在它里面）"_s,
        u"4) Tablet: also whitelist Padora (Veyra runs inside it)"_s },
};

// This key is absent from the table, and tr must hand it back unchanged in every language.
const QString kMissingKey = u"no_such_key_anywhere"_s;

// Keys in table order with duplicates kept, so the count and the uniqueness of keys can be checked
// separately.
QStringList keysOf(const std::vector<L10nEntry> &dict)
{
    QStringList keys;
    for (const L10nEntry &entry : dict)
        keys << entry.key;
    return keys;
}

// Returns the first entry with the key, or null when it is absent. A duplicate key would be hidden
// here, which tableHoldsEveryKeyOnceInItsRuns rules out.
const L10nEntry *entryOf(const QString &key)
{
    for (const L10nEntry &entry : L10n::dict()) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

} // namespace

class TestL10n : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before anything sets the language: lookups are Chinese until the store reads the
    // stored choice.
    void startsInChinese()
    {
        QCOMPARE(L10n::currentLang(), AppLang::zh);
        // An actual lookup is checked besides currentLang, so the table and the reported language
        // must agree.
        QCOMPARE(L10n::tr(u"n016"_s), u"立即更新"_s);
    }

    // Resets the shared language after each case and data row, so the tr and toolkit rows do not
    // inherit each other's language.
    void cleanup() { L10n::setCurrentLang(AppLang::zh); }

    // Lookup falls back in two steps. A language that an entry lacks gets its Chinese text, and a
    // key missing from the table comes back as the key itself, so an empty key gives an empty
    // string.
    void tr_data()
    {
        QTest::addColumn<AppLang>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en text") << AppLang::en << u"n017"_s << u"New version available"_s;
        QTest::newRow("zh text") << AppLang::zh << u"n017"_s << u"发现新版本"_s;
        QTest::newRow("de text") << AppLang::de << u"retry"_s << u"Erneut versuchen"_s;
        // English is one of the two languages that zh/en-only entries do carry, so English text
        // comes back here.
        QTest::newRow("en of a zh/en-only key")
            << AppLang::en << u"whitelist_joined"_s << u"Joined"_s;
        // The five languages outside zh and en get the Chinese text of an entry that has only
        // Chinese and English.
        for (AppLang lang : { AppLang::ja, AppLang::ko, AppLang::de, AppLang::fr, AppLang::ru }) {
            const QByteArray code = AppLangExt::code(lang).toLatin1();
            QTest::newRow("zh/en-only key falls back to zh: " + code)
                << lang << u"whitelist_joined"_s << u"已加入"_s;
        }
        for (AppLang lang : AppLangExt::values) {
            const QByteArray code = AppLangExt::code(lang).toLatin1();
            QTest::newRow("missing key: " + code) << lang << kMissingKey << kMissingKey;
        }
        QTest::newRow("empty key") << AppLang::fr << QString() << QString();
    }

    void tr()
    {
        QFETCH(AppLang, lang);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // The language is confirmed before the lookup, so a failing row shows whether the setter
        // or the lookup went wrong.
        L10n::setCurrentLang(lang);
        QCOMPARE(L10n::currentLang(), lang);
        QCOMPARE(L10n::tr(key), expected);
    }

    // Only the exact lowercase code matches. Upper case, a suffix, an underscore region, padding,
    // empty, absent and unknown codes all fall back to zh. For zh itself, the "ZH" and "zh-XX"
    // rows expect zh only because zh is also the fallback.
    void fromCode_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<AppLang>("expected");
        for (AppLang lang : AppLangExt::values) {
            const QString code = AppLangExt::code(lang);
            QTest::newRow(qPrintable(code)) << std::optional(code) << lang;
            QTest::newRow(qPrintable(code.toUpper()))
                << std::optional(code.toUpper()) << AppLang::zh;
            QTest::newRow(qPrintable(code + u"-XX"_s))
                << std::optional(code + u"-XX"_s) << AppLang::zh;
        }
        QTest::newRow("absent") << std::optional<QString>() << AppLang::zh;
        QTest::newRow("empty") << std::optional(QString()) << AppLang::zh;
        QTest::newRow("region form") << std::optional(u"en_US"_s) << AppLang::zh;
        QTest::newRow("padded") << std::optional(u" en"_s) << AppLang::zh;
        QTest::newRow("unknown") << std::optional(u"es"_s) << AppLang::zh;
    }

    void fromCode()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(AppLang, expected);
        QCOMPARE(AppLangExt::fromCode(code), expected);
    }

    // Fixes the order of AppLangExt::values together with each language's code and native label.
    // It also checks that fromCode undoes code and that each locale names just the language.
    void codesLabelsAndLocales()
    {
        const QStringList codes { u"zh"_s, u"en"_s, u"ja"_s, u"ko"_s, u"de"_s, u"fr"_s, u"ru"_s };
        const QStringList labels { u"中文"_s, u"English"_s, u"日本語"_s, u"한국어"_s, u"Deutsch"_s,
            u"Français"_s, u"Русский"_s };
        QCOMPARE(AppLangExt::values.size(), std::size_t(7));
        for (std::size_t i = 0; i < AppLangExt::values.size(); ++i) {
            const AppLang lang = AppLangExt::values[i];
            QCOMPARE(AppLangExt::code(lang), codes[qsizetype(i)]);
            QCOMPARE(AppLangExt::label(lang), labels[qsizetype(i)]);
            // What the store writes, it reads back.
            QCOMPARE(AppLangExt::fromCode(AppLangExt::code(lang)), lang);
            // No script and no region beyond the language itself.
            QCOMPARE(AppLangExt::locale(lang).bcp47Name(), codes[qsizetype(i)]);
        }
        // The bcp47 name alone does not show which language a locale resolved to, so one language
        // is also checked directly.
        QCOMPARE(AppLangExt::locale(AppLang::ko).language(), QLocale::Korean);
    }

    void tableHoldsEveryKeyOnceInItsRuns()
    {
        const QStringList keys = keysOf(L10n::dict());
        // Exactly 333 keys, and the set check below fails on any duplicate.
        QCOMPARE(keys.size(), 333);
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), 333);

        // First and last key of every run with the run's length, in table order.
        struct Run
        {
            QString first;
            QString last;
            int size;
        };
        // Runs listed in table order: each gives the first key, the last key and the length of one
        // contiguous block of the table.
        const QList<Run> runs {
            { u"app_name"_s, u"network_error"_s, 13 },
            { u"login"_s, u"agree_terms"_s, 11 },
            { u"tab_chats"_s, u"tab_moments"_s, 5 },
            { u"settings"_s, u"notify_sound_volume"_s, 7 },
            { u"join_group"_s, u"scan_group_qr"_s, 10 },
            { u"font_select"_s, u"mute_group"_s, 25 },
            { u"search_user"_s, u"rescan"_s, 30 },
            { u"close"_s, u"retry"_s, 2 },
            { u"input_message"_s, u"voice_unavailable"_s, 39 },
            { u"create_group"_s, u"set_admin"_s, 6 },
            { u"publish_moment"_s, u"no_moments"_s, 5 },
            { u"bot"_s, u"bot_name"_s, 3 },
            { u"admin"_s, u"enable_user"_s, 6 },
            { u"chat_background_default"_s, u"file_upload_failed"_s, 26 },
            { u"remark"_s, u"publish_failed"_s, 18 },
            { u"n001"_s, u"n081"_s, 81 },
            { u"fullscreen"_s, u"remove_from_group"_s, 9 },
            { u"background_keepalive"_s, u"keepalive_guide_steps"_s, 21 },
            { u"text_left_out"_s, u"report_refused"_s, 6 },
            { u"request_no_response"_s, u"push_refused_status"_s, 4 },
            { u"whitelist_joined"_s, u"keepalive_guide_tablet_extra"_s, 6 },
        };
        // at starts at 0 and advances by each run's size, so the runs must tile the table with no
        // gap or overlap. For example, the first run covers indices 0 to 12 and the second starts
        // at 13. The sizes add up to 333, which the final check compares with the key count.
        qsizetype at = 0;
        for (const Run &run : runs) {
            QCOMPARE(keys.at(at), run.first);
            QCOMPARE(keys.at(at + run.size - 1), run.last);
            at += run.size;
        }
        QCOMPARE(at, keys.size());

        // Inside the numbered run, the n-th key is 'n' followed by n padded to three digits; for
        // example, n = 7 gives n007 at the position of n001 plus 6. The run therefore has no gaps,
        // even though kQuoted lists only some of its keys.
        for (int n = 1; n <= 81; ++n)
            QCOMPARE(
                keys.at(keys.indexOf(u"n001"_s) + n - 1), u"n%1"_s.arg(n, 3, 10, QLatin1Char('0')));

        // A word key is lowercase letters joined by single underscores, with no digits, capitals
        // or leading, trailing or doubled underscores. A numbered key is 'n' and exactly three
        // digits.
        const QRegularExpression wordKey(u"^[a-z]+(_[a-z]+)*$"_s);
        const QRegularExpression numberedKey(u"^n\\d{3}$"_s);
        for (const QString &key : keys)
            QVERIFY2(wordKey.match(key).hasMatch() || numberedKey.match(key).hasMatch(),
                qPrintable(key));
    }

    void everyTextIsPresentPlainAndNonEmpty()
    {
        const auto &dict = L10n::dict();
        // Matches markers left after the %digit arguments are removed: '%' and a letter, a brace,
        // '<' before a letter or slash, or an entity such as &amp;.
        const QRegularExpression placeholder(u"%\\d|%[a-zA-Z]|\\{|\\}|<[a-zA-Z/]|&[a-z]+;"_s);
        for (std::size_t i = 0; i < dict.size(); ++i) {
            const L10nEntry &entry = dict[i];
            // The last six entries form the whitelist run and carry only zh and en. Every earlier
            // entry must carry exactly the languages in AppLangExt::values.
            const bool zhEnOnly = i >= dict.size() - 6;
            const QList<AppLang> expected = zhEnOnly
                ? QList<AppLang> { AppLang::zh, AppLang::en }
                : QList<AppLang>(AppLangExt::values.cbegin(), AppLangExt::values.cend());
            QCOMPARE(entry.texts.keys(), expected);
            // The program's own texts with numbers or a reason in them hold the same places in
            // every language; every other text is plain.
            const QString chinese = entry.texts.value(AppLang::zh);
            // The Chinese text fixes which %digit argument markers an entry uses. Every language
            // must use the same markers, in any order, because both lists are sorted before
            // comparing. For example, "%1 … %2" in Chinese allows "%2 … %1" elsewhere, but not a
            // lone "%1".
            const QRegularExpression number(u"%\\d"_s);
            QStringList places;
            for (auto match = number.globalMatch(chinese); match.hasNext();)
                places << match.next().captured();
            places.sort();
            for (const QString &text : entry.texts) {
                // Text made only of whitespace fails, not just empty text.
                QVERIFY2(!text.trimmed().isEmpty(), qPrintable(entry.key));
                // text is a const reference, so the markers are removed from a copy, and the full
                // text stays available for the failure message.
                QString rest = text;
                QStringList own;
                for (auto match = number.globalMatch(text); match.hasNext();)
                    own << match.next().captured();
                own.sort();
                QVERIFY2(own == places, qPrintable(entry.key + u": "_s + text));
                QVERIFY2(!placeholder.match(rest.remove(number)).hasMatch(),
                    qPrintable(entry.key + u": "_s + text));
            }
        }
    }

    // Only n069 may break lines (at least once), keepalive_guide_steps must break exactly twice,
    // and every other text is a single line. No text anywhere holds a carriage return or a tab.
    void lineBreaksOnlyWhereWanted()
    {
        for (const L10nEntry &entry : L10n::dict()) {
            for (auto text = entry.texts.cbegin(); text != entry.texts.cend(); ++text) {
                const QString where = entry.key + u" "_s + AppLangExt::code(text.key());
                const qsizetype breaks = text->count(u'\n');
                if (entry.key == u"n069"_s)
                    QVERIFY2(breaks >= 1, qPrintable(where));
                else if (entry.key == u"keepalive_guide_steps"_s)
                    QVERIFY2(breaks == 2, qPrintable(where)); // three steps, one per line
                else
                    QVERIFY2(breaks == 0, qPrintable(where));
                QVERIFY2(!text->contains(u'\r') && !text->contains(u'\t'), qPrintable(where));
            }
        }
    }

    // Each pair must have identical texts, compared as whole maps, so a language present in only
    // one of the two entries also fails.
    void equalPairs()
    {
        const QList<QPair<QString, QString>> pairs {
            { u"delete_friend_confirm"_s, u"delete_friend_q"_s },
            { u"scan"_s, u"scan_title"_s },
            { u"unblock"_s, u"unblock_user"_s },
            { u"file"_s, u"attach_file"_s },
        };
        // entryOf is checked for null first, so a missing key fails the test instead of being
        // dereferenced.
        for (const auto &[a, b] : pairs) {
            QVERIFY(entryOf(a) && entryOf(b));
            QCOMPARE(entryOf(a)->texts, entryOf(b)->texts);
        }

        // These two entries share only their Chinese and English texts. In every other language
        // they must differ, so a text copied from one to the other fails.
        const L10nEntry *history = entryOf(u"clear_history_confirm"_s);
        const L10nEntry *clear = entryOf(u"clear_confirm"_s);
        QVERIFY(history && clear);
        for (AppLang lang : AppLangExt::values) {
            const bool shared = lang == AppLang::zh || lang == AppLang::en;
            QCOMPARE(history->texts.value(lang) == clear->texts.value(lang), shared);
        }
    }

    void quotedTextsAreExact()
    {
        // The count fails whenever a row is added to or removed from kQuoted without 238 being
        // changed to match.
        QCOMPARE(kQuoted.size(), 238);
        for (const QuotedText &quoted : kQuoted) {
            const L10nEntry *entry = entryOf(quoted.key);
            QVERIFY2(entry, qPrintable(quoted.key));
            QCOMPARE(entry->texts.value(AppLang::zh), quoted.zh);
            // A null English text in a row means that only the Chinese text is checked for that
            // key.
            if (!quoted.en.isNull())
                QCOMPARE(entry->texts.value(AppLang::en), quoted.en);
        }
    }

    // Expected toolkit text for the standard Cancel button in each language, English included.
    void toolkitTextsFollowTheLanguage_data()
    {
        QTest::addColumn<AppLang>("lang");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("de") << AppLang::de << u"Abbrechen"_s;
        QTest::newRow("ja") << AppLang::ja << u"キャンセル"_s;
        QTest::newRow("ko") << AppLang::ko << u"취소"_s;
        QTest::newRow("fr") << AppLang::fr << u"Annuler"_s;
        QTest::newRow("ru") << AppLang::ru << u"Отмена"_s;
        QTest::newRow("zh") << AppLang::zh << u"取消"_s;
        QTest::newRow("en") << AppLang::en << u"Cancel"_s;
    }

    void toolkitTextsFollowTheLanguage()
    {
        QFETCH(AppLang, lang);
        QFETCH(QString, cancel);
        L10n::setCurrentLang(lang);
        // setCurrentLang must also switch the toolkit's own translations: the standard Cancel text
        // from the QPlatformTheme context comes back in the chosen language.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    }
};

// The class is declared in this .cpp file, so its moc output is included at the end.
VEYRA_TEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
