// English forms of the Chinese notices, errors and composed fragments of the
// client core and the views; consulted after the static table.
export const desktopDynamicEnglish: Readonly<Record<string, string>> = {
  "请使用原生桌面版完成登录和同步。":
    "Use the native desktop app to sign in and sync.",
  "登录失败，请重试。":
    "Sign-in failed. Please try again.",
  "登录凭据不存在":
    "Sign-in credential is missing.",
  "服务端暂时不可用":
    "The server is temporarily unavailable.",
  "桌面设备身份保存失败，请重新启动客户端":
    "Saving the desktop device identity failed. Restart the app.",
  "OAuth state 校验失败":
    "OAuth state validation failed.",
  "登录未返回授权码":
    "Sign-in did not return an authorization code.",
  "已登录；服务端暂时不可用，变更会保留在本机队列。":
    "Signed in, but the server is temporarily unavailable. Changes remain in the local queue.",
  "登录成功，已开始同步你的 Personal 内容。":
    "Signed in. Your Personal content is now syncing.",
  "已取消登录，上一个账号尚未同步的修改仍保留在本机。":
    "Sign-in cancelled. The previous account's unsynced changes are still on this device.",
  "请先登录":
    "Sign in first.",
  "同步失败，变更会保留在本机队列。":
    "Sync failed. Changes remain in the local queue.",
  "超过本机可保存的大小（300,000 字节）":
    "it is larger than this device can store (300,000 bytes)",
  "服务端返回的内容格式不符":
    "the server sent it in a form this device cannot store",
  "无标题内容":
    "Untitled item",
  "服务端返回的同步数据格式异常，本次同步未完成，稍后会重试。":
    "The server sent sync data in an unexpected form. This sync did not finish and will be retried.",
  "服务端暂时不可用，当前显示上次缓存的已发布模板。":
    "The server is temporarily unavailable. Showing the last cached published templates.",
  "暂时无法读取服务端模板目录，请启动服务后重试。":
    "The server template catalog is unavailable. Start the service and try again.",
  "你已不再拥有该 Team 的访问权限。":
    "You no longer have access to this Team.",
  "请检查网络后重试。":
    "Check your network connection and try again.",
  "你已被移出一个 Team，该团队内容已从此设备移除。":
    "You were removed from a Team. Its content has been removed from this device.",
  "服务端模板":
    "Server template",
  "Team 已发布内容":
    "Published Team content",
  "个人":
    "Personal",
  "刚刚":
    "Just now",
  "自动整理":
    "Automatic organization",
  "输入 Prompt 后生成名称、说明和变量":
    "Enter a Prompt to generate a name, description, and variables",
  "这里会显示整理结果，不需要额外填写。":
    "The organized result appears here; nothing else to fill in.",
  "未识别变量":
    "No variables detected",
  "未识别标签":
    "No tags detected",
  "关闭提示":
    "Dismiss notice",
  "主导航":
    "Main navigation",
  "所有者":
    "Owner",
  "管理员":
    "Admin",
  "成员":
    "Member",
  "无发布说明":
    "No release notes",
  "收起版本":
    "Hide versions",
  "版本":
    "Versions",
  "读取中…":
    "Loading…",
  "刷新":
    "Refresh",
  "共享到团队":
    "Share to Team",
  "所有活跃成员均可直接共享；完成后立即生成可同步的 Team 版本。":
    "Any active member can share directly; a syncable Team version is created as soon as it is done.",
  "目标 Team":
    "Target Team",
  "立即共享":
    "Share now",
  "检测到可能的敏感内容":
    "Potentially sensitive content detected",
  "确认后才会把这条内容直接共享给 Team。":
    "This content is shared with the Team only after you confirm.",
  "确认共享":
    "Confirm sharing",
  "已发布":
    "Published",
  "当前空间":
    "Current space",
  "团队正文在线读取；成员通过 Proposal 提交建议，Owner/Admin 审核并发布。":
    "Team content is read online; members submit suggestions as Proposals, and Owners/Admins review and publish them.",
  "＋ 新建 Team 内容":
    "＋ New Team content",
  "邀请成员":
    "Invite member",
  "邀请 token":
    "Invitation token",
  "仅在创建时显示。请通过安全渠道发给成员；成员可在本页粘贴并加入。":
    "Shown only once, at creation. Send it to the member through a secure channel; they can paste it on this page to join.",
  "服务端未返回邀请 token，无法完成邀请。":
    "The server did not return an invitation token, so the invitation could not be completed.",
  "在线读取 Team 后会显示成员。":
    "Members appear once the Team is loaded online.",
  "新建 Team 草稿":
    "New Team draft",
  "仅 Owner/Admin 可以创建；保存后仍需发布，成员才能使用。":
    "Only Owners/Admins can create drafts; a draft must be published before members can use it.",
  "关闭":
    "Close",
  "例如：客服回复规范":
    "For example: Customer reply guidelines",
  "这条内容适合什么场景":
    "When this content is useful",
  "写下团队共享的 Prompt；可使用 {{变量名}}。":
    "Write the Prompt the Team shares; you can use {{variable name}}.",
  "创建 Team 草稿":
    "Create Team draft",
  "团队内容":
    "Team content",
  "未发布草稿仅 Owner/Admin 可见；发布后活跃成员即可立即使用。":
    "Unpublished drafts are visible to Owners/Admins only; once published, active members can use them right away.",
  "发布后，全部活跃成员立即可见和使用。":
    "Once published, every active member can see and use it right away.",
  "还没有 Team 内容":
    "No Team content yet",
  "Owner/Admin 可以新建草稿；所有成员也可以在下方提交建议。":
    "Owners/Admins can create drafts; every member can also submit suggestions below.",
  "写下建议内容；审核接受后会生成 Team 草稿。":
    "Write your suggestion; once the review accepts it, a Team draft is created.",
  "暂无 Proposal。成员可以从这里提交建议。":
    "No Proposals yet. Members can submit suggestions here.",
  "邀请链接":
    "Invitation link",
  "复制并分享给成员；对方登录后会自动加入此 Team。":
    "Copy it and share it with members; they join this Team automatically after signing in.",
  "复制链接":
    "Copy link",
  "服务端未返回邀请信息，无法完成邀请。":
    "The server did not return the invitation details, so the invitation could not be completed.",
  "Team 内容在线协作；所有活跃成员发布后立即同步，版本始终可追溯。":
    "Team content is collaborative and online; every publish by an active member syncs immediately, and every version stays traceable.",
  "＋ 新建并发布":
    "＋ New and publish",
  "创建 Team":
    "Create Team",
  "创建后你是 Owner，可邀请成员共同发布共享内容。":
    "You become the Owner and can invite members to publish shared content together.",
  "Team 名称":
    "Team name",
  "例如：内容运营组":
    "For example: Content operations",
  "加入 Team":
    "Join Team",
  "向 Owner 获取邀请 token，粘贴后即可加入。":
    "Ask the Owner for an invitation token, then paste it to join.",
  "粘贴邀请 token":
    "Paste invitation token",
  "团队":
    "Teams",
  "首页":
    "Home",
  "搜索你的内容，例如：提示词优化、结构检查":
    "Search your content, for example: prompt polishing, structure check",
  "内容预览":
    "Content preview",
  "任一活跃成员均可新建并立即发布，随后这里会自动同步正式版本。":
    "Any active member can create and publish right away; the published versions then sync here automatically.",
  "Team 在线内容":
    "Online Team content",
  "示例内容":
    "Example content",
  "本机内容":
    "Local content",
  "Team 内容会在复制前重新在线校验成员权限。":
    "Team content is checked online for membership again before it is copied.",
  "复制前会在线校验 Team 成员权限。":
    "Team membership is checked online before copying.",
  "安全提示：不会自动发送内容。系统级插入未连接时，请复制后手动粘贴。":
    "Safety note: content is never sent automatically. When system-wide insertion is not connected, copy it and paste it yourself.",
  "例如：请把下面的客户问题改写成专业、友好的回复。可以使用 {{客户问题}} 作为输入。":
    "For example: Rewrite the customer question below as a professional, friendly reply. You can use {{customer question}} as the input.",
  "例如：客户回复优化":
    "For example: Customer reply polish",
  "输入 Prompt 后自动生成":
    "Generated automatically once you enter a Prompt",
  "Team 操作失败，请重试。":
    "Team action failed. Please try again.",
  "已在线校验 Team 权限并复制到剪贴板。":
    "Team permission checked online and copied to the clipboard.",
  "已复制到剪贴板，可以回到目标应用粘贴。":
    "Copied to the clipboard. Go back to the target app and paste it.",
  "复制失败，请检查系统剪贴板权限。":
    "Copy failed. Check the system clipboard permission.",
  "登录地址已复制，请在浏览器中打开。":
    "Sign-in address copied. Open it in a browser.",
  "复制失败，请选中地址后手动复制。":
    "Copy failed. Select the address and copy it yourself.",
  "已加入 Team，可以直接新建、共享和发布内容。":
    "Joined the Team. You can create, share, and publish content now.",
  "邀请已创建，但服务端未返回一次性 token，无法让成员加入。":
    "The invitation was created, but the server did not return a one-time token for members to join.",
  "邀请链接已创建。分享给成员后，对方登录即可自动加入 Team。":
    "Invitation link created. Members join the Team automatically after signing in.",
  "已发布 Team 内容，成员现在可以同步使用。":
    "Team content published. Members can now sync and use it.",
  "已恢复并重新发布所选 Team 版本。":
    "The selected Team version was restored and republished.",
  "已共享并发布到 Team，成员现在可以同步使用。":
    "Shared and published to the Team. Members can now sync and use it.",
  "内容已共享到 Team。":
    "Content shared with the Team.",
  "检测到可能的敏感内容，请确认后再共享。":
    "Potentially sensitive content detected. Confirm before sharing.",
  "已打开示例：提示词优化器。你可以先查看结构，再填写变量或复制。":
    "Opened the example: Prompt optimizer. Look at its structure first, then fill variables or copy it.",
  "模板已复制并同步到 Personal Space；现在可以填写变量或修改内容。":
    "Template copied and synced to Personal. You can now fill variables or edit the content.",
  "模板已保存到本机，网络恢复后会自动同步。":
    "Template saved locally and will sync when the network returns.",
  "模板正文已复制。":
    "Template body copied.",
  "复制失败，请检查剪贴板权限。":
    "Copy failed. Check the clipboard permission.",
  "开发版尚未连接系统级插入；内容没有被发送，请使用“复制”后手动粘贴。":
    "System-wide insertion is not connected in this development build; nothing was sent. Use “Copy” and paste it yourself.",
  "已保存并同步到 Personal Space。":
    "Saved and synced to Personal.",
  "已保存到本机同步队列，网络恢复后会自动上传。":
    "Saved to the local sync queue and will upload when the network returns.",
  "无法写入本机数据库":
    "Could not write to the local database",
  "暂时无法连接服务端，修改未放弃；请稍后重试。":
    "The service cannot be reached, so the change was not discarded. Try again later.",
  "暂时离线，已显示本机缓存；网络恢复后会自动同步。":
    "Offline. Showing the local cache; it will sync when the network returns.",
  "已自动整理":
    "Organized automatically",
  "可以直接保存，也可以展开调整":
    "Save it as it is, or expand to adjust",
  "建议名称":
    "Suggested name",
  "说明":
    "Description",
  "变量 / 标签":
    "Variables / tags",
  "保存、同步并随处调用":
    "Save, sync, and use anywhere",
  "帮助":
    "Help",
  "当前账号":
    "Current account",
  "退出登录":
    "Sign out",
  "安装更新":
    "Install update",
  "检查更新":
    "Check for updates",
  "服务端已发布 v":
    "Published on server v",
  "安装":
    "Install",
  "编辑并发布":
    "Edit and publish",
  "移除":
    "Remove",
  "转移所有权":
    "Transfer ownership",
  "成员角色":
    "Member role",
  "保存成功后，全部活跃成员立即看到新版本。":
    "Once saved, every active member sees the new version immediately.",
  "邀请":
    "Invitations",
  "列表不包含一次性原始 token；可在这里撤销尚未失效的邀请。":
    "The list never includes one-time raw tokens; you can revoke invitations that are still valid here.",
  "撤销":
    "Revoke",
  "暂无邀请。":
    "No invitations.",
  "安装记录":
    "Installations",
  "Artifact 安装需要明确确认，并绑定当前账号设备。":
    "Installing an artifact needs explicit confirmation and is bound to this account's device.",
  "暂无安装记录。先从内容版本中加载 Artifact。":
    "No installations yet. Load an artifact from a content version first.",
  "审计":
    "Audit",
  "审计记录":
    "Audit log",
  "成员、发布、回退和安装操作均由服务端记录。":
    "The server records member, publishing, rollback, and installation actions.",
  "暂无审计记录。":
    "No audit records.",
  "重命名":
    "Rename",
  "恢复 Team":
    "Restore Team",
  "删除 Team":
    "Delete Team",
  "离开 Team":
    "Leave Team",
  "Team 等待删除":
    "Team pending deletion",
  "计划删除时间：。恢复前禁止内容变更和邀请。":
    "Scheduled deletion: . Content changes and invitations are locked until the Team is restored.",
  "恢复并发布此版本":
    "Restore and publish this version",
  "已发布 v":
    "Published v",
  "当前空间 ·":
    "Current space ·",
  "Team 内容暂不可用":
    "Team content is unavailable",
  "内容":
    "Content",
  "普通指令 · 一次具体任务":
    "Prompt · One specific task",
  "工作方法 · 多步骤流程或检查清单":
    "Content-only Skill · Multi-step process or checklist",
  "未发布草稿仅 Owner/Admin 可见；正式版本会分享给全部成员。":
    "Unpublished drafts are visible to Owners/Admins only; released versions are shared with every member.",
  "草稿 → 发布":
    "Draft → Publish",
  "成员的建议先提交审核，不会直接改动共享 Team Draft。":
    "Member suggestions are reviewed first and never change the shared Team Draft directly.",
  "在线审核":
    "Online review",
  "建议内容":
    "Suggestion",
  "创建 Proposal":
    "Create Proposal",
  "提交审核":
    "Submit for review",
  "接受":
    "Accept",
  "拒绝":
    "Reject",
  "创建团队或用邀请 token 加入后，即可查看成员、提交建议和使用已发布内容。":
    "After you create a Team or join one with an invitation token, you can see members, submit suggestions, and use published content.",
  "Personal 保持离线优先；Team 内容按成员权限在线读取、审核和发布。":
    "Personal stays offline-first; Team content is read, reviewed, and published online according to member permissions.",
  "创建后你是 Owner，可邀请成员并发布共享内容。":
    "You become the Owner and can invite members and publish shared content.",
  "所有活跃成员都能新建、共享和更新团队内容。":
    "Every active member can create, share, and update Team content.",
  "已发布内容":
    "Published content",
  "每次新建或修改都会立即生成一个可同步版本。":
    "Every creation or change produces a syncable version immediately.",
  "即时发布":
    "Instant publishing",
  "新建并发布":
    "New and publish",
  "立即发布":
    "Publish now",
  "任一成员都可以新建并立即发布第一条内容。":
    "Any member can create and publish the first content right away.",
  "打开 →":
    "Open →",
  "快捷调用 ·":
    "Quick launch ·",
  "← 返回":
    "← Back",
  "没有可用的 Team 内容":
    "No Team content available",
  "Team 内容":
    "Team content",
  "三步学会 Lumeno":
    "Learn Lumeno in three steps",
  "创建内容":
    "Create content",
  "先保存一段给 AI 的内容，不需要先判断它是 Prompt 还是 Skill。需要时再把用途标记为“普通指令”或“工作方法”。":
    "Start by saving a piece of content for AI; no need to decide first whether it is a Prompt or a Skill. Mark its purpose as “Prompt” or “Content-only Skill” later if you like.",
  "“请把下面的想法改写成可直接使用的提示内容。”":
    "“Rewrite the idea below as ready-to-use prompt content.”",
  "搜索":
    "Search",
  "从 Home 点击“打开快捷搜索”，或使用":
    "On Home, click “Open Quick Search”, or press",
  "。空搜索会显示最近使用内容。":
    ". An empty search shows recently used content.",
  "需要变量时先填写；不需要变量时可以直接复制。插入不会触发发送。":
    "Fill in variables first when there are any; without variables, copy it directly. Inserting never triggers sending.",
  "请在要写入的输入框中按 Ctrl+Shift+V（20 秒内有效）。":
    "Press Ctrl+Shift+V in the field where the text should go (within 20 s).",
  "已插入到刚才使用的应用；内容尚未发送。":
    "Inserted into the app you used before; nothing has been sent.",
  "已插入到当前输入框；内容尚未发送。":
    "Inserted into the current field; nothing has been sent.",
  "插入未完成，请使用复制后手动粘贴。":
    "The insertion did not finish. Copy the text and paste it yourself.",
  "插入失败，请使用复制后手动粘贴。":
    "Inserting failed. Copy the text and paste it yourself.",
  "无法准备插入，请使用复制后手动粘贴。":
    "Cannot prepare the insertion. Copy the text and paste it yourself.",
  "当前系统暂不支持一键插入，请使用复制。":
    "One-step insertion is not available here. Use Copy.",
  "全局快捷键不可用，可能已被其他应用占用；请使用复制。":
    "The global shortcut is unavailable; another app may be using it. Use Copy.",
  "快捷键需要包含 Ctrl、Alt 或 Super：只按 Shift 加一个键会占用正常输入。":
    "A shortcut needs Ctrl, Alt or Super: Shift with one key would take over normal typing.",
  "当前桌面会话不允许应用注册全局快捷键，请在系统的键盘设置中绑定命令。":
    "This desktop session does not let apps register global shortcuts. Bind the command in the system's keyboard settings.",
  "没有待插入的内容。请回到 Lumeno 后重新点击“插入”。":
    "Nothing is waiting to be inserted. Go back to Lumeno and click “Insert” again.",
  "插入已超时。请重新点击“插入”，再切回目标输入框。":
    "The insertion timed out. Click “Insert” again, then switch back to the target field.",
  "插入已超时，内容未写入。请重新点击“插入”，或使用复制。":
    "The insertion timed out and nothing was written. Click “Insert” again, or use Copy.",
  "无法向当前窗口输入。请聚焦普通文本框；管理员权限窗口请使用复制。":
    "Cannot type into the current window. Focus an ordinary text field; for windows running as administrator, use Copy.",
  "插入失败。请确认目标是普通文本输入框；管理员权限窗口请使用复制。":
    "Inserting failed. Make sure the target is an ordinary text field; for windows running as administrator, use Copy.",
  "这条内容已在其他设备上修改，已保留较新的版本，没有删除。":
    "This item was changed on another device; the newer version was kept and nothing was deleted.",
  "删除已同步，无法撤销。":
    "The deletion has already synced and cannot be undone.",
  "已撤销删除。":
    "Deletion undone.",
  "正在写的新内容会被这份副本替换。继续吗？":
    "The new item you are writing will be replaced by this copy. Continue?",
  "原内容已被删除，修改已另存为新内容并同步。":
    "The original was deleted, so your changes were saved as a new item and synced.",
  "原内容已被删除，修改已另存为新内容，网络恢复后会自动上传。":
    "The original was deleted, so your changes were saved as a new item; it will upload when the network returns.",
  "修改已保存并同步。":
    "Changes saved and synced.",
  "修改已保存到本机同步队列，网络恢复后会自动上传。":
    "Changes saved to the local sync queue and will upload when the network returns.",
  "原内容已在其他设备删除，你的修改已另存为新内容。":
    "The original was deleted on another device; your changes were saved as a new item.",
  // Remembered values.
  "已清除记住的值。":
    "Remembered values cleared.",
  "无法清除记住的值，请重试。":
    "The remembered values could not be cleared. Please try again.",
};
