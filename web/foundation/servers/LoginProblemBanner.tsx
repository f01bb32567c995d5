import { useLoginProblem } from '../session/loginProblems';
import { TOKEN } from '../../ui';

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
        background: TOKEN.problemBackground,
        color: TOKEN.problem,
        fontSize: 14,
      }}
    >
      {problem}
    </div>
  );
}
