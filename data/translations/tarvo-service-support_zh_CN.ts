<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ContactUs</name>
    <message>
        <source>Contact Us</source>
        <translation>联系我们</translation>
    </message>
    <message>
        <source>After selecting the category you want to consult below, the contact information of the matching support team member will be shown. You can call, email, or scan the QR code via your personal WeChat, and seek online one-to-one consulting services.</source>
        <translation>在下方选择您要咨询的类别后，将显示对应支持团队成员的联系方式。您可以拨打电话、发送邮件，或通过个人微信扫描二维码，获得一对一在线咨询服务。</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>类别</translation>
    </message>
    <message>
        <source>The support contact of the chosen product category is shown below.</source>
        <translation>下方显示所选产品类别的支持联系人。</translation>
    </message>
    <message>
        <source>Product category</source>
        <translation>产品类别</translation>
    </message>
    <message>
        <source>Product series</source>
        <translation>产品系列</translation>
    </message>
    <message>
        <source>Product model</source>
        <translation>产品型号</translation>
    </message>
    <message>
        <source>TARVO Support Team</source>
        <translation>TARVO 支持团队</translation>
    </message>
    <message>
        <source>Support hotline</source>
        <translation>支持热线</translation>
    </message>
    <message>
        <source>Copy the hotline number</source>
        <translation>复制热线号码</translation>
    </message>
    <message>
        <source>Puts %1 on the clipboard</source>
        <translation>将 %1 复制到剪贴板</translation>
    </message>
    <message>
        <source>Hotline number copied</source>
        <translation>热线号码已复制</translation>
    </message>
    <message>
        <source>Write an e-mail to %1</source>
        <translation>给 %1 写邮件</translation>
    </message>
    <message>
        <source>Support e-mail: %1</source>
        <translation>支持邮箱：%1</translation>
    </message>
    <message>
        <source>Opens your mail program</source>
        <translation>打开您的邮件程序</translation>
    </message>
    <message>
        <source>Copy the e-mail address</source>
        <translation>复制邮箱地址</translation>
    </message>
    <message>
        <source>E-mail address copied</source>
        <translation>邮箱地址已复制</translation>
    </message>
    <message>
        <source>Support website: %1</source>
        <translation>支持网站：%1</translation>
    </message>
    <message>
        <source>Opens the website in your web browser</source>
        <translation>在网页浏览器中打开网站</translation>
    </message>
    <message>
        <source>QR code: %1</source>
        <translation>二维码：%1</translation>
    </message>
    <message>
        <source>Official Accounts</source>
        <translation>官方公众号</translation>
    </message>
    <message>
        <source>Scan it with your phone to follow the support organisation.</source>
        <translation>用手机扫描以关注支持机构。</translation>
    </message>
    <message>
        <source>Scan it with your phone to reach the support person of %1.</source>
        <translation>用手机扫描以联系 %1 的支持人员。</translation>
    </message>
</context>
<context>
    <name>CustomerChatWidget</name>
    <message>
        <source>Online Support</source>
        <translation>在线客服</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Self-Service</source>
        <translation>自助服务</translation>
    </message>
    <message>
        <source>Consults</source>
        <translation>留言咨询</translation>
    </message>
    <message>
        <source>Online Support</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>Contact Us</source>
        <translation>联系我们</translation>
    </message>
</context>
<context>
    <name>MessageConsultation</name>
    <message>
        <source>Consults</source>
        <translation>留言咨询</translation>
    </message>
</context>
<context>
    <name>NoNetworkWidget</name>
    <message>
        <source>No Network Connection</source>
        <translation>网络未连接</translation>
    </message>
    <message>
        <source>You may use internal network or network unavailable,</source>
        <translation>您可能正在使用内网或网络不可用，</translation>
    </message>
    <message>
        <source>and will be redirected to the Contact Us page. You also can seek help in other ways.</source>
        <translation>即将跳转到联系我们页面，您也可以通过其他方式寻求帮助。</translation>
    </message>
    <message>
        <source>(in %1s)</source>
        <translation>（%1秒后）</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Support</source>
        <translation>服务与支持</translation>
    </message>
    <message>
        <source>Support helps users get official services and technical support in various manners.</source>
        <translation>服务与支持帮助用户通过多种方式获得官方服务和技术支持。</translation>
    </message>
</context>
<context>
    <name>SelfSupport</name>
    <message>
        <source>Self-Service</source>
        <translation>自助服务</translation>
    </message>
    <message>
        <source>Search and read document center and FAQ to resolve issues.</source>
        <translation>搜索并阅读文档中心和常见问题，解决您的问题。</translation>
    </message>
    <message>
        <source>Document Center</source>
        <translation>文档中心</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>Read More</source>
        <translation>了解更多</translation>
    </message>
    <message>
        <source>Learn about the</source>
        <translation>了解</translation>
    </message>
    <message>
        <source>and</source>
        <translation>和</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>隐私政策</translation>
    </message>
    <message>
        <source>TARVO ID Service Agreement</source>
        <translation>TARVO ID 服务协议</translation>
    </message>
    <message>
        <source>Opens the privacy policy in your web browser</source>
        <translation>在网页浏览器中打开隐私政策</translation>
    </message>
    <message>
        <source>Opens the service agreement in your web browser</source>
        <translation>在网页浏览器中打开服务协议</translation>
    </message>
</context>
<context>
    <name>SelfSupportModule</name>
    <message>
        <source>Opens %1 in your web browser</source>
        <translation>在网页浏览器中打开%1</translation>
    </message>
</context>
<context>
    <name>SuccessWidget</name>
    <message>
        <source>Submission Successful</source>
        <translation>提交成功</translation>
    </message>
    <message>
        <source>Please pay attention to your email, we will send the progress and results there.</source>
        <translation>请留意您的邮箱，我们会将处理进度和结果发送到该邮箱。</translation>
    </message>
    <message>
        <source>Write Again</source>
        <translation>再写一条</translation>
    </message>
    <message>
        <source>Done</source>
        <comment>button</comment>
        <translation>完成</translation>
    </message>
</context>
<context>
    <name>UserLoginWidget</name>
    <message>
        <source>TARVO ID Sign In</source>
        <translation>登录 TARVO ID</translation>
    </message>
    <message>
        <source>To get better services, please sign in</source>
        <translation>登录后可获得更好的服务</translation>
    </message>
    <message>
        <source>Sign In</source>
        <comment>button</comment>
        <translation>登录</translation>
    </message>
    <message>
        <source>Register here</source>
        <translation>立即注册</translation>
    </message>
</context>
<context>
    <name>UserTitleBar</name>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>帐户</translation>
    </message>
    <message>
        <source>Sign in with your TARVO ID</source>
        <translation>使用 TARVO ID 登录</translation>
    </message>
    <message>
        <source>Signed in as %1; opens the account menu</source>
        <translation>已登录为 %1；打开帐户菜单</translation>
    </message>
</context>
</TS>
