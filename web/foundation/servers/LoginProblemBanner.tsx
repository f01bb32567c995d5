import { useLoginProblem } from '../session/loginProblems';

/** The active server's login failure, when it is one the user should read; nothing otherwise. */
export function LoginProblemBanner({ serverUrl }: { serverUrl: string }) {
  const problem = useLoginProblem(serverUrl);
  if (problem === null) return null;
  return (
    <div
      role="alert"
      data-login-problem={serverUrl}
      style={{
        padding: '8px 16px',
        background: 'var(--colorDangerBackground, rgba(237, 66, 69, 0.15))',
        color: 'var(--colorDanger, #ed4245)',
        fontSize: 14,
      }}
    >
      {problem}
    </div>
  );
}
